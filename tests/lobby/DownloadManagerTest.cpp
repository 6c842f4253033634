// The download queue and the face cache over real loopback HTTP: five downloads at a time and the
// sixth queued, names refused while waiting, 404, a body cut short (nothing cached), faces
// announced from the cache or after their download, faces behind redirects on the same host and to
// another, failed faces leaving nothing in the face folder, and a re-fetched face shown anew.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>

#include "backend/http/FaceServer.h"
#include "engine/Director.h"
#include "engine/renderer/Texture.h"
#include "engine/testing/Harness.h"
#include "lobby/CustomFaceManage.h"
#include "lobby/DownloadManager.h"
#include "plaza/GlobalUserInfo.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/lobby/NotificationTestSupport.h"

namespace {

using devicetest::WaitUntil;

// Answers each connection on a thread of its own, once the test lets that many answers go.
class CGatedPeer {
public:
    CGatedPeer() {
        m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_nListen, 16);
        socklen_t nLength = sizeof(address);
        ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &nLength);
        m_wPort = ntohs(address.sin_port);
        m_Acceptor = std::thread([this] {
            for (;;) {
                int fd = ::accept(m_nListen, nullptr, nullptr);
                if (fd < 0) return;
                std::lock_guard lock(m_Mutex);
                m_Handlers.emplace_back([this, fd] { Serve(fd); });
            }
        });
    }
    ~CGatedPeer() {
        Release(1000);
        ::shutdown(m_nListen, SHUT_RDWR);
        ::close(m_nListen);
        m_Acceptor.join();
        std::lock_guard lock(m_Mutex);
        for (auto& handler : m_Handlers) handler.join();
    }
    std::string Url(const std::string& strPath) const {
        return "http://127.0.0.1:" + std::to_string(m_wPort) + strPath;
    }
    void Release(int n) {
        std::lock_guard lock(m_GateMutex);
        m_nAllowed += n;
        m_Gate.notify_all();
    }
    int Requests() {
        std::lock_guard lock(m_GateMutex);
        return m_nRequests;
    }

private:
    void Serve(int fd) {
        std::string strRequest;
        char c;
        while (strRequest.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) strRequest += c;
        if (strRequest.size() < 5) {  // the client went before asking
            ::close(fd);
            return;
        }
        std::string strPath = strRequest.substr(4, strRequest.find(' ', 4) - 4);
        {
            std::unique_lock lock(m_GateMutex);
            int nTurn = m_nRequests++;
            m_Gate.wait(lock, [&] { return m_nAllowed > nTurn; });
        }
        std::string strAnswer;
        if (strPath == "/404.png")
            strAnswer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        else if (strPath == "/cut.png")
            strAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(300, 'c');
        else
            strAnswer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(strPath.size() * 100) + "\r\n\r\n" +
                        [&] {
                            std::string s;
                            for (int i = 0; i < 100; ++i) s += strPath;
                            return s;
                        }();
        ::send(fd, strAnswer.data(), strAnswer.size(), MSG_NOSIGNAL);
        // Leave the closing to the client (keep-alive), except for the cut body.
        if (strPath != "/cut.png") {
            while (::recv(fd, &c, 1, 0) == 1) {
            }
        }
        ::close(fd);
    }

    int m_nListen = -1;
    WORD m_wPort = 0;
    std::thread m_Acceptor;
    std::mutex m_Mutex;
    std::list<std::thread> m_Handlers;
    std::mutex m_GateMutex;
    std::condition_variable m_Gate;
    int m_nAllowed = 0;
    int m_nRequests = 0;
};

// The infos a download's callback saw.
class CInfoLog {
public:
    DownloadCallback Callback() {
        return [this](const _DownloadInfo& Info) {
            std::lock_guard lock(m_Mutex);
            m_Infos.push_back(Info);
        };
    }
    std::vector<BYTE> StatusesOf(const std::string& strName) {
        std::lock_guard lock(m_Mutex);
        std::vector<BYTE> out;
        for (const auto& Info : m_Infos)
            if (Info.strName == strName) out.push_back(Info.cbStatus);
        return out;
    }
    bool Ended(const std::string& strName, int nTimes = 1) {
        int n = 0;
        for (BYTE cb : StatusesOf(strName)) n += cb == DOWNLOAD_INFO_FINISHED || cb == DOWNLOAD_INFO_FAILED;
        return n >= nTimes;
    }
    std::vector<_DownloadInfo> All() {
        std::lock_guard lock(m_Mutex);
        return m_Infos;
    }

private:
    std::mutex m_Mutex;
    std::vector<_DownloadInfo> m_Infos;
};

class DownloadManagerTest : public ::testing::Test {
protected:
    void SetUp() override { m_strDir = devicetest::UseScratchWritableDir("download-test"); }
    void TearDown() override { std::filesystem::remove_all(m_strDir); }
    std::vector<std::string> FilesIn(const std::string& strFolder) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(strFolder)) files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }
    std::string m_strDir;
};

TEST_F(DownloadManagerTest, FiveRunAtOnceAndTheSixthWaitsForOneToEnd) {
    CGatedPeer peer;
    CInfoLog log;
    {
        CDownloadManager manager;
        for (int i = 1; i <= 6; ++i) {
            std::string strName = "f" + std::to_string(i);
            ASSERT_TRUE(manager.PerformDownLoad(strName, peer.Url("/" + strName + ".png"), m_strDir + strName, log.Callback(),
                                                static_cast<WORD>(i)));
        }
        ASSERT_TRUE(WaitUntil([&] { return peer.Requests() == 5; }));
        EXPECT_EQ(manager.GetRunningCount(), 5u);
        EXPECT_EQ(manager.GetWaitingCount(), 1u);
        // A name still waiting is refused; the running ones may be asked for again.
        EXPECT_FALSE(manager.PerformDownLoad("f6", peer.Url("/f6.png"), m_strDir + "f6", log.Callback(), 6));
        EXPECT_TRUE(manager.PerformDownLoad("f1", peer.Url("/f1.png"), m_strDir + "f1", log.Callback(), 1));
        EXPECT_EQ(manager.GetWaitingCount(), 2u);

        peer.Release(1);
        ASSERT_TRUE(WaitUntil([&] { return peer.Requests() == 6; }));
        EXPECT_EQ(manager.GetWaitingCount(), 1u);
        peer.Release(10);
        ASSERT_TRUE(WaitUntil([&] {
            return log.Ended("f1", 2) && log.Ended("f2") && log.Ended("f3") && log.Ended("f4") && log.Ended("f5") &&
                   log.Ended("f6");
        }));
        // The callback of the last end runs before its slot is given back.
        EXPECT_TRUE(WaitUntil([&] { return manager.GetRunningCount() == 0; }));
        EXPECT_EQ(peer.Requests(), 7);
    }
    for (int i = 1; i <= 6; ++i) {
        std::string strName = "f" + std::to_string(i);
        std::string strExpected;
        for (int k = 0; k < 100; ++k) strExpected += "/" + strName + ".png";
        EXPECT_EQ(devicetest::ReadFile(m_strDir + strName), strExpected) << strName;
        EXPECT_EQ(log.StatusesOf(strName).front(), DOWNLOAD_INFO_STARTING);
        EXPECT_EQ(log.StatusesOf(strName).back(), DOWNLOAD_INFO_FINISHED);
    }
    std::vector<BYTE> f2 = log.StatusesOf("f2");
    EXPECT_EQ(f2, (std::vector<BYTE>{DOWNLOAD_INFO_STARTING, DOWNLOAD_INFO_RECEIVING, DOWNLOAD_INFO_FINISHED}));
    for (const _DownloadInfo& Info : log.All())
        if (Info.strName == "f3" && Info.cbStatus == DOWNLOAD_INFO_FINISHED) {
            EXPECT_EQ(Info.dwReceived, 700u);
            EXPECT_EQ(Info.dwTotalSize, 700u);
            EXPECT_EQ(Info.wID, 3);
        }
}

TEST_F(DownloadManagerTest, FailuresLeaveNoFileBehind) {
    CGatedPeer peer;
    peer.Release(100);
    CInfoLog log;
    devicetest::LogLines lines;
    CDownloadManager manager;
    ASSERT_TRUE(manager.PerformDownLoad("missing", peer.Url("/404.png"), m_strDir + "missing", log.Callback(), 0));
    ASSERT_TRUE(manager.PerformDownLoad("cut", peer.Url("/cut.png"), m_strDir + "cut", log.Callback(), 0));
    ASSERT_TRUE(manager.PerformDownLoad("refused", "https://127.0.0.1/x.png", m_strDir + "refused", log.Callback(), 0));
    ASSERT_TRUE(WaitUntil([&] { return log.Ended("missing") && log.Ended("cut"); }));
    EXPECT_TRUE(lines.Contains("object Not Found"));
    EXPECT_EQ(log.StatusesOf("missing").back(), DOWNLOAD_INFO_FAILED);
    EXPECT_EQ(log.StatusesOf("cut").back(), DOWNLOAD_INFO_FAILED);
    EXPECT_EQ(log.StatusesOf("refused"), (std::vector<BYTE>{DOWNLOAD_INFO_STARTING, DOWNLOAD_INFO_FAILED}));
    EXPECT_TRUE(WaitUntil([&] { return manager.GetRunningCount() == 0; }));
    EXPECT_TRUE(FilesIn(m_strDir).empty() || FilesIn(m_strDir) == std::vector<std::string>{"UserDefault.xml"});
}

TEST_F(DownloadManagerTest, CloseDownloadDropsAWaitingEntryOrStopsARunningOne) {
    CGatedPeer peer;
    CInfoLog log;
    CDownloadManager manager;
    for (int i = 1; i <= 6; ++i) {
        std::string strName = "c" + std::to_string(i);
        manager.PerformDownLoad(strName, peer.Url("/" + strName + ".png"), m_strDir + strName, log.Callback(), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return peer.Requests() == 5; }));
    manager.CloseDownload("c6");  // waiting
    EXPECT_EQ(manager.GetWaitingCount(), 0u);
    manager.CloseDownload("c1");  // running: ends as failed, its slot idle
    EXPECT_EQ(log.StatusesOf("c1").back(), DOWNLOAD_INFO_FAILED);
    EXPECT_EQ(manager.GetRunningCount(), 4u);
    peer.Release(10);
    ASSERT_TRUE(WaitUntil([&] { return log.Ended("c2") && log.Ended("c3") && log.Ended("c4") && log.Ended("c5"); }));
    EXPECT_TRUE(log.StatusesOf("c6").empty());
    EXPECT_FALSE(std::filesystem::exists(m_strDir + "c1"));
    EXPECT_TRUE(std::filesystem::exists(m_strDir + "c2"));
}

// Closes racing the ends of fast downloads: every entry ends once (or, dropped while waiting, never
// starts), a finished one leaves its file and a closed one nothing, and the slots all come back.
TEST_F(DownloadManagerTest, ClosesRacingTheEndsOfDownloadsEndEachEntryOnce) {
    CGatedPeer peer;
    peer.Release(1000);
    CInfoLog log;
    CDownloadManager manager;
    constexpr int kEntries = 30;
    for (int i = 0; i < kEntries; ++i) {
        const std::string strName = "r" + std::to_string(i);
        ASSERT_TRUE(manager.PerformDownLoad(strName, peer.Url("/" + strName + ".png"), m_strDir + strName, log.Callback(), 0));
        if (i % 2 == 1) manager.CloseDownload("r" + std::to_string(i - 1));
    }
    ASSERT_TRUE(WaitUntil([&] { return manager.GetRunningCount() == 0 && manager.GetWaitingCount() == 0; }));
    for (int i = 0; i < kEntries; ++i) {
        const std::string strName = "r" + std::to_string(i);
        const std::vector<BYTE> statuses = log.StatusesOf(strName);
        const auto nEnds = std::count_if(statuses.begin(), statuses.end(), [](BYTE cb) {
            return cb == DOWNLOAD_INFO_FINISHED || cb == DOWNLOAD_INFO_FAILED;
        });
        if (statuses.empty()) {
            EXPECT_EQ(i % 2, 0) << strName;  // only a closed one may never have started
            EXPECT_FALSE(std::filesystem::exists(m_strDir + strName)) << strName;
            continue;
        }
        EXPECT_EQ(nEnds, 1) << strName;
        EXPECT_EQ(statuses.front(), DOWNLOAD_INFO_STARTING) << strName;
        EXPECT_EQ(std::filesystem::exists(m_strDir + strName), statuses.back() == DOWNLOAD_INFO_FINISHED) << strName;
        if (i % 2 == 1) {
            EXPECT_EQ(statuses.back(), DOWNLOAD_INFO_FINISHED) << strName;
        }
    }
    for (const std::string& strFile : FilesIn(m_strDir))
        EXPECT_EQ(strFile.find(".part"), std::string::npos) << strFile;
}

// ---- faces --------------------------------------------------------------------------------------

class CustomFaceTest : public DownloadManagerTest {
protected:
    void SetUp() override {
        DownloadManagerTest::SetUp();
        m_pServer = std::make_unique<backend::CFaceServer>(m_strDir + "server");
        ASSERT_TRUE(m_pServer->Start());
        lobbytest::DrainCenter();
        m_Recorder.listen(UI_NOTI_UPDATE_LOBBY_MISSION);
        m_Recorder.listen(CUSTOM_FACE_UPDATA_VIEW);
    }
    void TearDown() override {
        CustomFaceManage::destroyInstance();
        m_pServer.reset();
        lobbytest::DrainCenter();
        DownloadManagerTest::TearDown();
    }
    bool WaitForView(std::size_t nCount) {
        return WaitUntil([&] {
            CUINotificationCenter::getInstance()->tick(0.025f);
            std::size_t n = 0;
            for (const auto& r : m_Log) n += r.nType == CUSTOM_FACE_UPDATA_VIEW_TYPE;
            return n >= nCount;
        });
    }
    std::vector<std::pair<int, LONGLONG>> Seen() const {
        std::vector<std::pair<int, LONGLONG>> seen;
        for (const auto& r : m_Log) seen.emplace_back(r.nType, r.lValue);
        return seen;
    }
    void WritePicture(const std::string& strPath, int nSize) {
        SDL_Surface* pSurface = SDL_CreateRGBSurfaceWithFormat(0, nSize, nSize, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(pSurface, nullptr, SDL_MapRGBA(pSurface->format, 200, 80, 40, 255));
        IMG_SavePNG(pSurface, strPath.c_str());
        SDL_FreeSurface(pSurface);
    }

    std::unique_ptr<backend::CFaceServer> m_pServer;
    std::vector<lobbytest::Received> m_Log;
    lobbytest::CRecorder m_Recorder{"faces", &m_Log};
};

TEST_F(CustomFaceTest, AFaceIsFetchedOnceAndAnnouncedToTheViews) {
    CGlobalUserInfo userInfo;
    userInfo.GetGlobalUserData()->dwUserID = 1001;
    ASSERT_TRUE(m_pServer->EnsureFacePicture(1001));
    ASSERT_TRUE(m_pServer->EnsureFacePicture(2002));
    CustomFaceManage* pFaces = CustomFaceManage::getInstance();
    EXPECT_EQ(pFaces->getCustomFacePath(), m_strDir + "ThirdLoginHead/");
    EXPECT_FALSE(pFaces->isCustomFaceExist(1001));

    EXPECT_TRUE(pFaces->loadUserCustomFace(1001, m_pServer->FaceAddress(1001)));  // the own face
    ASSERT_TRUE(WaitForView(1));
    EXPECT_TRUE(pFaces->loadUserCustomFace(2002, m_pServer->FaceAddress(2002)));  // another player's
    ASSERT_TRUE(WaitForView(2));
    EXPECT_EQ(Seen(), (std::vector<std::pair<int, LONGLONG>>{{13, 1001}, {24, 1001}, {24, 2002}}));
    EXPECT_TRUE(pFaces->isCustomFaceExist(2002));
    EXPECT_EQ(devicetest::ReadFile(pFaces->getCustomFaceFile(2002)),
              devicetest::ReadFile(m_strDir + "server/" + backend::CFaceServer::FaceFile(2002)));

    // Cached now: announced at once, without a download.
    m_Log.clear();
    m_pServer->Stop();
    EXPECT_TRUE(pFaces->loadUserCustomFace(2002, m_pServer->FaceAddress(2002)));
    CUINotificationCenter::getInstance()->tick(0.025f);
    EXPECT_EQ(Seen(), (std::vector<std::pair<int, LONGLONG>>{{13, 2002}, {24, 2002}}));
}

TEST_F(CustomFaceTest, ShortAddressesFailuresAndIdsNeverLeaveTheFolder) {
    CustomFaceManage* pFaces = CustomFaceManage::getInstance();
    EXPECT_FALSE(pFaces->loadUserCustomFace(5, std::string("http://a/")));  // 9 characters
    EXPECT_FALSE(pFaces->loadUserCustomFace(5, static_cast<const TCHAR*>(nullptr)));
    EXPECT_EQ(pFaces->getCustomFaceFile(0xFFFFFFFFu), m_strDir + "ThirdLoginHead/4294967295.jpg");

    // A 404 posts nothing and caches nothing.
    EXPECT_TRUE(pFaces->loadUserCustomFace(6, m_pServer->FaceAddress(6)));
    ASSERT_TRUE(WaitUntil([&] { return pFaces->getDownloadManager().GetRunningCount() == 0; }));
    CUINotificationCenter::getInstance()->tick(0.025f);
    EXPECT_TRUE(m_Log.empty());
    EXPECT_TRUE(FilesIn(pFaces->getCustomFacePath()).empty());
}

TEST_F(CustomFaceTest, FacesBehindRedirectsAreCachedAndFailedOnesLeaveNothing) {
    backend::CFaceServer other(m_strDir + "other");
    ASSERT_TRUE(other.Start());
    CGatedPeer cutter;
    cutter.Release(10);
    ASSERT_TRUE(m_pServer->EnsureFacePicture(71));
    ASSERT_TRUE(other.EnsureFacePicture(72));
    m_pServer->AddRedirect("/old/71.png", "/" + backend::CFaceServer::FaceFile(71));
    m_pServer->AddRedirect("/moved/72.png", other.FaceAddress(72), 301);
    struct Case {
        DWORD dwUserID;
        std::string strAddress;
        bool bCached;
    };
    const Case cases[] = {
        {71, m_pServer->AddressOf("old/71.png"), true},    // a new path on the same connection
        {72, m_pServer->AddressOf("moved/72.png"), true},  // another server: a new connection
        {73, m_pServer->FaceAddress(73), false},           // 404
        {74, cutter.Url("/cut.png"), false},               // the body ends before its length
    };
    CustomFaceManage* pFaces = CustomFaceManage::getInstance();
    for (const Case& c : cases) ASSERT_TRUE(pFaces->loadUserCustomFace(c.dwUserID, c.strAddress));
    ASSERT_TRUE(WaitForView(2));
    ASSERT_TRUE(WaitUntil([&] { return pFaces->getDownloadManager().GetRunningCount() == 0; }));
    for (const Case& c : cases) EXPECT_EQ(pFaces->isCustomFaceExist(c.dwUserID), c.bCached) << c.dwUserID;
    EXPECT_EQ(devicetest::ReadFile(pFaces->getCustomFaceFile(72)),
              devicetest::ReadFile(m_strDir + "other/" + backend::CFaceServer::FaceFile(72)));
    // Only the two complete faces: no temporary file of the failed ones is left behind.
    EXPECT_EQ(FilesIn(pFaces->getCustomFacePath()), (std::vector<std::string>{"71.jpg", "72.jpg"}));
    CUINotificationCenter::getInstance()->tick(0.025f);
    std::vector<LONGLONG> announced;
    for (const auto& r : m_Log)
        if (r.nType == CUSTOM_FACE_UPDATA_VIEW_TYPE) announced.push_back(r.lValue);
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(announced, (std::vector<LONGLONG>{71, 72}));
}

TEST_F(CustomFaceTest, AFaceFetchedAgainIsShownAnew) {
    ASSERT_TRUE(engine::testing::setUpHeadless(320, 180));
    std::string strServed = m_strDir + "server/" + backend::CFaceServer::FaceFile(3003);
    std::filesystem::create_directories(std::filesystem::path(strServed).parent_path());
    WritePicture(strServed, 40);
    CustomFaceManage* pFaces = CustomFaceManage::getInstance();
    ASSERT_TRUE(pFaces->loadUserCustomFace(3003, m_pServer->FaceAddress(3003)));
    ASSERT_TRUE(WaitForView(1));
    engine::Texture2D* pShown = engine::TextureCache::getInstance()->addImage(pFaces->getCustomFaceFile(3003));
    ASSERT_NE(pShown, nullptr);
    EXPECT_EQ(pShown->getPixelsWide(), 40);

    // The player changed the picture; the cached copy goes and the face is fetched again.
    WritePicture(strServed, 64);
    std::filesystem::remove(pFaces->getCustomFaceFile(3003));
    ASSERT_TRUE(pFaces->loadUserCustomFace(3003, m_pServer->FaceAddress(3003)));
    ASSERT_TRUE(WaitForView(2));
    engine::Texture2D* pAgain = engine::TextureCache::getInstance()->addImage(pFaces->getCustomFaceFile(3003));
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(pAgain->getPixelsWide(), 64);
    engine::testing::tearDown();
}

}  // namespace
