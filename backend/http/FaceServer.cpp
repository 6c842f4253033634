// The face server on cpp-httplib: a mount point for the folder (cpp-httplib answers ranges and
// refuses paths that leave the folder), a catch-all for the redirects and 404, and the face
// pictures drawn for new users.
#include "backend/http/FaceServer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <httplib.h>

#include <sys/socket.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "backend/http/FacePortrait.h"
#include "kernel/LvLog.h"

namespace backend {
namespace {

// "/face/<user id>.png" with a user id of at most ten digits.
bool ParseFacePath(const std::string& strPath, std::uint32_t& dwUserID) {
    constexpr std::string_view kPrefix = "/face/", kSuffix = ".png";
    if (strPath.size() <= kPrefix.size() + kSuffix.size() || !strPath.starts_with(kPrefix) || !strPath.ends_with(kSuffix))
        return false;
    const std::string strDigits = strPath.substr(kPrefix.size(), strPath.size() - kPrefix.size() - kSuffix.size());
    if (strDigits.size() > 10 || strDigits.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long nID = std::stoull(strDigits);
    if (nID == 0 || nID > 0xFFFFFFFFull) return false;
    dwUserID = static_cast<std::uint32_t>(nID);
    return true;
}

}  // namespace

CFaceServer::CFaceServer(std::string strFolder) : m_strFolder(std::move(strFolder)) {
    if (!m_strFolder.empty() && m_strFolder.back() != '/') m_strFolder += '/';
}

namespace {

// The face folder and the folder it is served from, made when missing, each its owner's alone (0700)
// as every folder of the data folder.
void MakePrivateFolder(const std::string& strFaceFolder) {
    std::error_code error;
    const std::filesystem::path face(strFaceFolder);
    std::filesystem::create_directories(face, error);
    for (const std::filesystem::path& folder : {face, face.parent_path()})
        if (std::filesystem::is_directory(folder, error))
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
}

}  // namespace

CFaceServer::~CFaceServer() { Stop(); }

bool CFaceServer::Start(const std::string& strHost, std::uint16_t wPort) {
    Stop();
    std::error_code error;
    MakePrivateFolder(m_strFolder + "face");
    if (!std::filesystem::is_directory(m_strFolder)) {
        LvLog("face: cannot serve the folder %s", m_strFolder.c_str());
        return false;
    }
    auto pServer = CHttpListener::MakeServer();
    if (!pServer->set_mount_point("/", m_strFolder)) return false;
    pServer->set_file_extension_and_mimetype_mapping("jpg", "image/jpeg");
    pServer->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(m_Mutex);
        auto it = m_Redirects.find(request.path);
        // The face of a user the folder has none for yet is drawn on its first request.
        std::uint32_t dwUserID = 0;
        if (it == m_Redirects.end() && m_bDrawMissingFaces && ParseFacePath(request.path, dwUserID) &&
            EnsureFacePicture(dwUserID)) {
            std::ifstream in(m_strFolder + FaceFile(dwUserID), std::ios::binary);
            std::string strBody((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in.good() || in.eof()) {
                response.set_content(strBody, "image/png");
                return;
            }
        }
        if (it == m_Redirects.end()) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        response.set_redirect(it->second.strLocation, it->second.nStatus);
    });
    if (!m_listener.Listen(std::move(pServer), strHost, wPort)) {
        LvLog("face: cannot listen at %s:%u", strHost.c_str(), static_cast<unsigned>(wPort));
        return false;
    }
    LvLog("face: serving %s on http://%s:%u/", m_strFolder.c_str(), GetHost().c_str(), static_cast<unsigned>(GetPort()));
    return true;
}

void CFaceServer::Stop() { m_listener.Stop(); }



void CFaceServer::AddRedirect(const std::string& strPath, const std::string& strLocation, int nStatus) {
    std::lock_guard lock(m_Mutex);
    m_Redirects[strPath] = {strLocation, nStatus};
}

std::string CFaceServer::AddressOf(const std::string& strFile) const {
    return "http://" + GetHost() + ":" + std::to_string(GetPort()) + "/" + strFile;
}

std::string CFaceServer::FaceFile(std::uint32_t dwUserID) { return "face/" + std::to_string(dwUserID) + ".png"; }

std::string CFaceServer::FaceAddress(std::uint32_t dwUserID) const { return AddressOf(FaceFile(dwUserID)); }

bool CFaceServer::EnsureFacePicture(std::uint32_t dwUserID) const {
    const std::string strPath = m_strFolder + FaceFile(dwUserID);
    if (std::filesystem::exists(strPath)) return true;
    std::error_code error;
    MakePrivateFolder(m_strFolder + "face");

    SDL_Surface* pSurface = SDL_CreateRGBSurfaceWithFormat(0, kFaceSize, kFaceSize, 32, SDL_PIXELFORMAT_RGBA32);
    if (pSurface == nullptr) return false;
    const std::vector<std::uint32_t> pixels = DrawFacePortrait(dwUserID);
    for (int y = 0; y < kFaceSize; ++y) {
        auto* pRow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pSurface->pixels) + y * pSurface->pitch);
        for (int x = 0; x < kFaceSize; ++x) {
            const std::uint32_t c = pixels[static_cast<std::size_t>(y * kFaceSize + x)];
            pRow[x] = SDL_MapRGBA(pSurface->format, (c >> 24) & 0xFF, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        }
    }
    std::string strTemporary = strPath + ".part";
    bool bSaved = IMG_SavePNG(pSurface, strTemporary.c_str()) == 0;
    SDL_FreeSurface(pSurface);
    // The server's files are its owner's alone, as every file of the data folder.
    if (bSaved) std::filesystem::permissions(strTemporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
    if (bSaved && !error) std::filesystem::rename(strTemporary, strPath, error);
    return bSaved && !error;
}

}  // namespace backend

#if defined(__SANITIZE_THREAD__)
// cpp-httplib comes as a shared library built without the thread sanitizer: the sanitizer sees the
// string handling inside it but not all of its ordering, and reports races between its own worker
// threads. Those are the library's, not ours; the code that calls it stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib*\n";
}
#endif
