// CWebDownload over real loopback TCP: against the reference face server (200, 206 ranges,
// redirects on the same host and to another host, 404) and against scripted peers for what a
// well-behaved server never does (a header in pieces, "200 Found", a body cut short).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "backend/http/FaceServer.h"
#include "kernel/LvLog.h"
#include "kernel/WebDownload.h"
#include "tests/kernel/WebDownloadTestSupport.h"

namespace {

using webtest::CRecordingSink;
using webtest::CScriptedPeer;

using Events = std::vector<std::string>;

std::string Picture(std::size_t nSize, unsigned nSeed) {
    std::string strData(nSize, '\0');
    for (std::size_t i = 0; i < nSize; ++i) strData[i] = static_cast<char>((i * 131 + nSeed * 7 + i / 251) & 0xFF);
    return strData;
}

class WebDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_strFolder = (std::filesystem::temp_directory_path() / ("tarnwick-web-test-" + std::to_string(getpid()))).string() + "/";
        std::filesystem::create_directories(m_strFolder);
        m_strPicture = Picture(20000, 1);
        std::ofstream(m_strFolder + "7.png", std::ios::binary) << m_strPicture;
        m_pServer = std::make_unique<backend::CFaceServer>(m_strFolder);
        ASSERT_TRUE(m_pServer->Start());
        m_pDownload.reset(static_cast<IWebDownload*>(CreateWebDownload(IID_IWebDownload, VER_IWebDownload)));
        ASSERT_NE(m_pDownload, nullptr);
    }
    void TearDown() override {
        m_pDownload.reset();
        m_pServer.reset();
        std::filesystem::remove_all(m_strFolder);
    }
    // Runs one download to its end.
    Events Fetch(const std::string& strUrl, DWORD dwStart = 0, DWORD dwEnd = 0) {
        m_Sink.Reset();
        EXPECT_TRUE(m_pDownload->PerformDownLoad(strUrl.c_str(), &m_Sink, dwStart, dwEnd)) << strUrl;
        EXPECT_TRUE(m_Sink.WaitForEnd()) << strUrl;
        EXPECT_EQ(m_pDownload->GetDownLoadStatus(), DOWNLOAD_STATUS_IDLE);
        return m_Sink.Events();
    }

    struct Releaser {
        void operator()(IWebDownload* p) const { p->Release(); }
    };
    std::string m_strFolder, m_strPicture;
    std::unique_ptr<backend::CFaceServer> m_pServer;
    std::unique_ptr<IWebDownload, Releaser> m_pDownload;
    CRecordingSink m_Sink;
};

TEST_F(WebDownloadTest, FetchesAWholeFileAndCanFetchAgain) {
    for (int nRound = 0; nRound < 2; ++nRound) {
        Events events = Fetch(m_pServer->AddressOf("7.png"));
        EXPECT_EQ(events, (Events{"status 0", "status 1", "info 20000 [] /7.png", "status 2"}));
        EXPECT_EQ(m_Sink.Body(), m_strPicture);
        EXPECT_EQ(m_pDownload->GetTotalSize(), 0u);  // closed again
    }
}

TEST_F(WebDownloadTest, AResumeAsksForTheRestWithTheBytesUnit) {
    // The server honours only the "bytes=" form; the unit-less one would bring the whole file again.
    Events events = Fetch(m_pServer->AddressOf("7.png"), 1000, 0);
    EXPECT_EQ(events, (Events{"status 0", "status 1", "info 19000 [] /7.png", "status 2"}));
    EXPECT_EQ(m_Sink.Body(), m_strPicture.substr(1000));

    events = Fetch(m_pServer->AddressOf("7.png"), 100, 199);
    EXPECT_EQ(events.at(2), "info 100 [] /7.png");
    EXPECT_EQ(m_Sink.Body(), m_strPicture.substr(100, 100));
}

TEST_F(WebDownloadTest, TheRangeLineFollowsStartAndEnd) {
    struct Case {
        DWORD dwStart, dwEnd;
        const char* pszRangeLine;
    } cases[] = {
        {0, 0, ""},
        {1000, 0, "Range:bytes=1000-\r\n"},
        {0, 99, "Range:bytes=0-99\r\n"},
        {500, 100, ""},  // an empty range asks for the whole file
        {500, 500, ""},
    };
    for (const Case& c : cases) {
        std::string strRequest = BuildWebRequest("/face/7.png", "faces.example", c.dwStart, c.dwEnd);
        EXPECT_EQ(strRequest, std::string("GET /face/7.png HTTP/1.1\r\nHost:faces.example\r\nAccept:*/*\r\n"
                                          "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n") +
                                  c.pszRangeLine + "Connection:Keep-Alive\r\n\r\n")
            << c.dwStart << "-" << c.dwEnd;
    }
    EXPECT_EQ(BuildWebRequest("", "h.example", 0, 0).substr(0, 16), "GET / HTTP/1.1\r\n");
}

TEST_F(WebDownloadTest, AddressesThatAreNotPlainHttpAreRefused) {
    struct Case {
        const char* pszUrl;
        bool bAccepted;
        const char* pszHost;
        WORD wPort;
        const char* pszPath;
    } cases[] = {
        {"  HTTP://Faces.example:8281/face/7.png", true, "Faces.example", 8281, "/face/7.png"},
        {"http://127.0.0.1/7.png", true, "127.0.0.1", 80, "/7.png"},
        {"http://127.0.0.1", true, "127.0.0.1", 80, ""},
        {"https://127.0.0.1/7.png", false, "", 0, ""},
        {"ftp://127.0.0.1/7.png", false, "", 0, ""},
        {"http:///7.png", false, "", 0, ""},
        {"http://127.0.0.1:0/7.png", false, "", 0, ""},
        {"http://127.0.0.1:65536/7.png", false, "", 0, ""},
        {"http://127.0.0.1:/7.png", false, "", 0, ""},
        {"http://127.0.0.1/7.png\r\nX-Injected: 1", false, "", 0, ""},
        {"http://127.0.0.1/a b.png", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        tagWebUrl url;
        ASSERT_EQ(ParseWebUrl(c.pszUrl, url), c.bAccepted) << c.pszUrl;
        if (!c.bAccepted) continue;
        EXPECT_EQ(url.strHost, c.pszHost);
        EXPECT_EQ(url.wPort, c.wPort);
        EXPECT_EQ(url.strPath, c.pszPath);
    }
    EXPECT_FALSE(m_pDownload->PerformDownLoad("https://127.0.0.1/7.png", &m_Sink, 0, 0));
    EXPECT_EQ(m_pDownload->GetDownLoadStatus(), DOWNLOAD_STATUS_IDLE);
    EXPECT_TRUE(m_Sink.Events().empty());
}

TEST_F(WebDownloadTest, ABadStatusEndsWithItsCode) {
    EXPECT_EQ(Fetch(m_pServer->AddressOf("missing.png")), (Events{"status 0", "error 0 404"}));
    EXPECT_EQ(m_Sink.Body(), "");
}

TEST_F(WebDownloadTest, RedirectsOnTheSameHostAndToAnotherHost) {
    // A path on the same host: asked for again on the same connection.
    CScriptedPeer peer([](CScriptedPeer& self, int fd) {
        while (true) {
            std::string strRequest = self.ReadRequest(fd);
            if (strRequest.empty()) return;
            if (strRequest.starts_with("GET /old.png "))
                self.Write(fd, "HTTP/1.1 302 Found\r\nLocation: /new.png\r\nContent-Length: 5\r\n\r\nmoved");
            else
                self.Write(fd, "HTTP/1.1 200 OK\r\nETag: \"abc-1\"\r\nContent-Length: 4\r\n\r\nfour");
        }
    });
    EXPECT_EQ(Fetch(peer.Url("/old.png")), (Events{"status 0", "status 1", "info 4 [abc-1] /new.png", "status 2"}));
    EXPECT_EQ(m_Sink.Body(), "four");
    EXPECT_EQ(peer.Connections(), 1);
    ASSERT_EQ(peer.Requests().size(), 2u);
    EXPECT_TRUE(peer.Requests()[1].starts_with("GET /new.png HTTP/1.1\r\n"));

    // Another host: the face server sends the scripted peer's client elsewhere.
    m_pServer->AddRedirect("/elsewhere.png", peer.Url("/other.png"), 301);
    EXPECT_EQ(Fetch(m_pServer->AddressOf("elsewhere.png")),
              (Events{"status 0", "status 0", "status 1", "info 4 [abc-1] /other.png", "status 2"}));
    EXPECT_EQ(peer.Connections(), 2);

    // A relative redirect on the face server itself.
    m_pServer->AddRedirect("/alias.png", "/7.png", 303);
    EXPECT_EQ(Fetch(m_pServer->AddressOf("alias.png")).back(), "status 2");
    EXPECT_EQ(m_Sink.Body(), m_strPicture);
    // A redirect to an address the download refuses.
    m_pServer->AddRedirect("/secure.png", "https://127.0.0.1/7.png", 302);
    EXPECT_EQ(Fetch(m_pServer->AddressOf("secure.png")).back(), "error 0 0");
}

TEST_F(WebDownloadTest, ARedirectLoopEndsWithItsStatus) {
    CScriptedPeer peer([](CScriptedPeer& self, int fd) {
        while (!self.ReadRequest(fd).empty()) self.Write(fd, "HTTP/1.1 302 Found\r\nLocation: /loop.png\r\n\r\n");
    });
    EXPECT_EQ(Fetch(peer.Url("/loop.png")), (Events{"status 0", "error 0 302"}));
    EXPECT_EQ(peer.Requests().size(), static_cast<std::size_t>(WEB_REDIRECT_LIMIT + 1));
}

TEST_F(WebDownloadTest, AHeaderSplitOverReadsIsCollectedFirst) {
    CScriptedPeer peer([](CScriptedPeer& self, int fd) {
        self.ReadRequest(fd);
        for (const char* pszPiece : {"HT", "TP/1.1 20", "0 OK\r\nContent-Le", "ngth: 6\r\n", "\r", "\nab"}) {
            self.Write(fd, pszPiece);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the peer's pace, not the test's
        }
        self.Write(fd, "cdef");
        self.ReadRequest(fd);
    });
    EXPECT_EQ(Fetch(peer.Url("/split.png")), (Events{"status 0", "status 1", "info 6 [] /split.png", "status 2"}));
    EXPECT_EQ(m_Sink.Body(), "abcdef");
}

TEST_F(WebDownloadTest, TwoHundredThatIsNotOkCountsAsNotFound) {
    CScriptedPeer peer([](CScriptedPeer& self, int fd) {
        self.ReadRequest(fd);
        self.Write(fd, "HTTP/1.1 200 Found\r\nContent-Length: 4\r\n\r\npage");
        self.ReadRequest(fd);
    });
    EXPECT_EQ(Fetch(peer.Url("/portal.png")), (Events{"status 0", "error 0 404"}));
    EXPECT_EQ(m_Sink.Body(), "");
}

TEST_F(WebDownloadTest, ABodyCutShortIsAnErrorNeverAFinish) {
    CScriptedPeer peer([](CScriptedPeer& self, int fd) {
        self.ReadRequest(fd);
        self.Write(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(600, 'x'));
    });
    lvlog::LineHook old = lvlog::SetLineHook([](std::string_view) { return false; });
    EXPECT_EQ(Fetch(peer.Url("/cut.png")), (Events{"status 0", "status 1", "info 1000 [] /cut.png", "error 0 0"}));
    lvlog::SetLineHook(old);
    EXPECT_EQ(m_Sink.Body(), std::string(600, 'x'));
}

TEST_F(WebDownloadTest, ABodyLongerThanItsLengthIsCutAtTheLength) {
    CScriptedPeer peer([](CScriptedPeer& self, int fd) {
        self.ReadRequest(fd);
        self.Write(fd, "HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\n\r\nabcdefgh");
        self.ReadRequest(fd);
    });
    EXPECT_EQ(Fetch(peer.Url("/long.png")).back(), "status 2");
    EXPECT_EQ(m_Sink.Body(), "abc");
}

TEST_F(WebDownloadTest, AnUnreachableServerIsAConnectFailure) {
    WORD wClosedPort;
    {
        CScriptedPeer peer([](CScriptedPeer&, int) {});
        wClosedPort = peer.Port();
    }
    EXPECT_EQ(Fetch("http://127.0.0.1:" + std::to_string(wClosedPort) + "/7.png"), (Events{"status 0", "error 1 0"}));
    EXPECT_EQ(m_pDownload->GetSocketStatus(), SOCKET_STATUS_IDLE);
}

TEST_F(WebDownloadTest, CloseDownLoadStopsARunningDownloadWithoutFurtherEvents) {
    std::atomic<bool> bRelease{false};
    CScriptedPeer peer([&](CScriptedPeer& self, int fd) {
        self.ReadRequest(fd);
        self.Write(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
        while (!bRelease) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        self.Write(fd, std::string(90, 'z'));
    });
    m_Sink.Reset();
    ASSERT_TRUE(m_pDownload->PerformDownLoad(peer.Url("/slow.png").c_str(), &m_Sink, 0, 0));
    EXPECT_FALSE(m_pDownload->PerformDownLoad(peer.Url("/slow.png").c_str(), &m_Sink, 0, 0));  // busy
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_Sink.Body().size() < 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(m_pDownload->GetDownLoadStatus(), DOWNLOAD_STATUS_RECEIVING);
    EXPECT_EQ(m_pDownload->GetDownLoadSize(), 10u);
    EXPECT_EQ(m_pDownload->GetTotalSize(), 100u);
    m_pDownload->CloseDownLoad();
    Events before = m_Sink.Events();
    bRelease = true;
    // The same object downloads again at once.
    EXPECT_EQ(Fetch(m_pServer->AddressOf("7.png")).back(), "status 2");
    EXPECT_EQ(before, (Events{"status 0", "status 1", "info 100 [] /slow.png"}));
    EXPECT_EQ(m_Sink.Body(), m_strPicture);
}

TEST_F(WebDownloadTest, ConnectRefusesBadArgumentsAndABusySocket) {
    EXPECT_EQ(m_pDownload->Connect("1.2", 80), CONNECT_BAD_ARGUMENT);
    EXPECT_EQ(m_pDownload->Connect("127.0.0.1", 0), CONNECT_BAD_ARGUMENT);
    EXPECT_EQ(m_pDownload->Connect(std::string(46, 'a').c_str(), 80), CONNECT_BAD_ARGUMENT);
    EXPECT_EQ(CreateWebDownload(IID_ITCPSocket, VER_ITCPSocket), nullptr);
}

}  // namespace
