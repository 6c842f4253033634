// Writes the two-byte code page table of the text conversions: every code of code page 936 in the
// GB2312 area (lead bytes 0xA1-0xF7, trail bytes 0xA1-0xFE) that the system's iconv maps to one
// 16-bit unit, as two arrays sorted by code and by unit for bisection.
//
// Usage: tarnwick_codepage_gen OUTPUT.cpp
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/CommandLine.h"

namespace {

struct Pair {
    unsigned code;
    unsigned unit;
};

// The 16-bit unit of one two-byte code, or -1 when iconv has none (or needs more than one unit).
long ConvertCode(iconv_t cd, unsigned char lead, unsigned char trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = sizeof(in);
    size_t outLeft = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return -1;
    if (inLeft != 0 || sizeof(out) - outLeft != 2) return -1;
    return static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8);
}

bool WriteTable(const std::string& path, const std::vector<Pair>& byCode, const std::vector<Pair>& byUnit) {
    std::string temp = path + ".tmp";
    std::FILE* file = std::fopen(temp.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "codepage: cannot write %s: %s\n", temp.c_str(), std::strerror(errno));
        return false;
    }
    std::fprintf(file,
                 "// Generated at build time by tarnwick_codepage_gen from the system's iconv (CP936).\n"
                 "// Do not edit: rebuild to regenerate.\n"
                 "#include \"kernel/CodePageTable.h\"\n\n"
                 "namespace codepage::detail {\n\n");
    auto writeArray = [&](const char* name, const std::vector<Pair>& pairs) {
        std::fprintf(file, "const tagCodePagePair %s[] = {\n", name);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            std::fprintf(file, "%s{0x%04X, 0x%04X},", i % 6 == 0 ? "    " : " ", pairs[i].code,
                         pairs[i].unit);
            if (i % 6 == 5 || i + 1 == pairs.size()) std::fputc('\n', file);
        }
        std::fprintf(file, "};\n");
    };
    writeArray("g_CodeOrder", byCode);
    std::fprintf(file, "\n");
    writeArray("g_UnicodeOrder", byUnit);
    std::fprintf(file, "\nconst std::size_t g_PairCount = %zu;\n\n}  // namespace codepage::detail\n",
                 byCode.size());
    bool ok = std::ferror(file) == 0;
    ok = std::fclose(file) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "codepage: failed writing %s\n", path.c_str());
        std::remove(temp.c_str());
    }
    return ok;
}

void PrintUsage(std::FILE* pFile, const char* pszProgram) {
    std::fprintf(pFile,
                 "usage: %s OUTPUT.cpp\n"
                 "Writes the CP936 code page table, read from this system's iconv, as C++ source to\n"
                 "OUTPUT.cpp (the build runs it; the kernel's text conversions compile the result).\n",
                 pszProgram);
}

}  // namespace

int main(int argc, char** argv) {
    std::string strOutput;
    cmdline::CArgs args(argc, argv);
    while (args.Next()) {
        if (args.IsHelp()) {
            PrintUsage(stdout, argv[0]);
            return 0;
        }
        if (args.Option().starts_with("-")) {
            args.Unknown();
            return cmdline::Refuse(argv[0], args.Error(), PrintUsage);
        }
        if (!strOutput.empty()) return cmdline::Refuse(argv[0], "one output file, not two", PrintUsage);
        strOutput = args.Option();
    }
    if (strOutput.empty()) return cmdline::Refuse(argv[0], "no output file", PrintUsage);
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "codepage: this system's iconv has no CP936: %s\n", std::strerror(errno));
        return 1;
    }
    std::vector<Pair> byCode;
    for (unsigned lead = 0xA1; lead <= 0xF7; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            long unit = ConvertCode(cd, static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            if (unit < 0) continue;
            byCode.push_back({lead * 256 + trail, static_cast<unsigned>(unit)});
        }
    }
    iconv_close(cd);

    std::vector<Pair> byUnit = byCode;
    std::sort(byUnit.begin(), byUnit.end(), [](const Pair& a, const Pair& b) { return a.unit < b.unit; });
    // Both directions must be functions, or the reverse bisection would pick one code at random.
    for (std::size_t i = 1; i < byUnit.size(); ++i) {
        if (byUnit[i].unit == byUnit[i - 1].unit) {
            std::fprintf(stderr, "codepage: U+%04X has two codes (%04X, %04X)\n", byUnit[i].unit,
                         byUnit[i - 1].code, byUnit[i].code);
            return 1;
        }
    }
    // A nearly empty table means a broken converter, not a code page.
    if (byCode.size() < 7000) {
        std::fprintf(stderr, "codepage: only %zu codes mapped; is CP936 complete here?\n", byCode.size());
        return 1;
    }
    return WriteTable(strOutput, byCode, byUnit) ? 0 : 1;
}
