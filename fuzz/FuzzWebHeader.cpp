// Fuzz target: the web download's reading of a response header (status line, Content-Length, ETag,
// Location) and of the addresses it is sent to: the redirect's location is parsed as the download
// parses it before following it, and its request is built. Input: the header bytes as the download
// hands them over, "\r\n\r\n" included; the same bytes as an address.
#include <string>

#include "fuzz/QuietLog.h"
#include "kernel/WebDownload.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    // At most what the download's header buffer holds, in a buffer of exactly that size.
    if (size > WEB_HEADER_BUFFER) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CHeadTranslate head;
    if (head.Parse(bytes.data(), bytes.size())) {
        if (head.GetEntityTag().size() > WEB_ETAG_MAX || head.GetLocation().size() > WEB_LOCATION_MAX)
            __builtin_trap();  // the limits the sink and the next request rely on
        tagWebUrl url;
        if (!head.GetLocation().empty() && ParseWebUrl(head.GetLocation().c_str(), url))
            (void)BuildWebRequest(url.strPath, url.strHost, 0, head.GetContentLength());
    }
    tagWebUrl url;
    if (ParseWebUrl(bytes.c_str(), url)) (void)BuildWebRequest(url.strPath, url.strHost, 1, 0);
    return 0;
}
