#include "TestNetwork.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testing_deploy {

namespace {

constexpr const char* kNetnsFolder = "/var/run/netns/";
constexpr const char* kPrefix = "tarnwick-";
constexpr const char* kPartitionTable = "tarnwick_partition";

// A program's path on PATH, or in the system folders that a root shell has (iproute2 and nft live
// in /usr/sbin); empty when it is nowhere.
std::string FindProgram(const std::string& strName) {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + strName;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::vector<char*> ArgvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// Whether a process runs: a zombie (killed, its parent not yet told) does not.
bool ProcessExists(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const std::size_t end = text.rfind(") ");
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z';
}

// The processes in a namespace, as `ip netns pids` lists them.
std::vector<pid_t> PidsIn(const std::string& strNamespace) {
    std::vector<pid_t> pids;
    const std::string ip = FindProgram("ip");
    if (ip.empty()) return pids;
    const std::string command = ip + " netns pids " + strNamespace + " 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char szLine[64];
        while (std::fgets(szLine, sizeof(szLine), pipe) != nullptr) {
            const long lPid = std::strtol(szLine, nullptr, 10);
            if (lPid > 1) pids.push_back(static_cast<pid_t>(lPid));
        }
        ::pclose(pipe);
    }
    return pids;
}

}  // namespace

std::string CTestNetwork::Unavailable() {
    if (::geteuid() != 0) return "not root: network namespaces need root";
    for (const char* pszTool : {"ip", "nft", "vde_switch", "wirefilter"}) {
        if (FindProgram(pszTool).empty())
            return std::string(pszTool) +
                   " is missing (scripts/setup installs iproute2, nftables, vde-switch and "
                   "vde-wirefilter)";
    }
    // `ip netns` itself: a namespace made and removed at once.
    const std::string probe = std::string(kPrefix) + std::to_string(::getpid()) + "-probe";
    const std::string ip = FindProgram("ip");
    const std::string add = ip + " netns add " + probe + " >/dev/null 2>&1";
    if (std::system(add.c_str()) != 0) return "`ip netns add` fails here";
    std::system((ip + " netns delete " + probe + " >/dev/null 2>&1").c_str());
    return {};
}

void CTestNetwork::RemoveLeftovers() {
    DIR* pFolder = ::opendir(kNetnsFolder);
    if (pFolder == nullptr) return;
    std::vector<std::string> stale;
    while (dirent* pEntry = ::readdir(pFolder)) {
        const std::string name = pEntry->d_name;
        if (name.rfind(kPrefix, 0) != 0) continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(name.c_str() + std::strlen(kPrefix), nullptr, 10));
        if (pid > 0 && !ProcessExists(pid)) stale.push_back(name);
    }
    ::closedir(pFolder);
    const std::string ip = FindProgram("ip");
    for (const std::string& name : stale) {
        for (pid_t pid : PidsIn(name))
            ::kill(pid, SIGKILL);
        std::system((ip + " netns delete " + name + " >/dev/null 2>&1").c_str());
    }
    // And their folders, "tarnwick-deploy-PID-XXXXXX".
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("tarnwick-deploy-", 0) != 0) continue;
        const pid_t pid =
            static_cast<pid_t>(std::strtol(name.c_str() + std::strlen("tarnwick-deploy-"), nullptr, 10));
        std::error_code ignored;
        if (pid > 0 && !ProcessExists(pid)) std::filesystem::remove_all(entry.path(), ignored);
    }
}

CTestNetwork::CTestNetwork(const std::vector<std::string>& hosts) : m_hosts(hosts) {
    m_strPrefix = std::string(kPrefix) + std::to_string(::getpid()) + "-";
    m_strBridge = m_strPrefix + "net";
    std::string folder = (std::filesystem::temp_directory_path() /
                          ("tarnwick-deploy-" + std::to_string(::getpid()) + "-XXXXXX"))
                             .string();
    if (::mkdtemp(folder.data()) == nullptr) {
        m_strError = "no temporary folder";
        return;
    }
    m_strFolder = folder;
    ::chmod(m_strFolder.c_str(), 0755);  // the database's own user writes below it
    if (!Must({"ip", "netns", "add", m_strBridge})) return;
    m_namespaces.push_back(m_strBridge);
    if (!Must({"ip", "-n", m_strBridge, "link", "add", "br0", "type", "bridge"}) ||
        !Must({"ip", "-n", m_strBridge, "link", "set", "br0", "up"}))
        return;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const std::string& host = hosts[i];
        m_index[host] = static_cast<int>(i);
        const std::string ns = Namespace(host);
        if (!Must({"ip", "netns", "add", ns})) return;
        m_namespaces.push_back(ns);
        // Only the subnet's own route: no default route, nothing leaves the network.
        if (!Must({"ip", "link", "add", "eth0", "netns", ns, "type", "veth", "peer", "name", LinkOf(host),
                   "netns", m_strBridge}) ||
            !Must({"ip", "-n", m_strBridge, "link", "set", LinkOf(host), "master", "br0", "up"}) ||
            !Must({"ip", "-n", ns, "addr", "add", Address(host) + "/24", "dev", "eth0"}) ||
            !Must({"ip", "-n", ns, "link", "set", "eth0", "up"}) ||
            !Must({"ip", "-n", ns, "link", "set", "lo", "up"}))
            return;
    }
}

CTestNetwork::~CTestNetwork() {
    for (pid_t pid : m_pids) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // What was started inside the namespaces and went on by itself (vde_switch's daemon).
    for (const std::string& ns : m_namespaces)
        EndProcessesIn(ns);
    for (auto it = m_namespaces.rbegin(); it != m_namespaces.rend(); ++it)
        Run({"ip", "netns", "delete", *it});
    if (!m_strFolder.empty() && std::getenv("TARNWICK_KEEP_DEPLOY") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(m_strFolder, ignored);
    }
}

void CTestNetwork::EndProcessesIn(const std::string& strNamespace) {
    for (int nTry = 0; nTry < 50; ++nTry) {
        const std::vector<pid_t> pids = PidsIn(strNamespace);
        if (pids.empty()) return;
        for (pid_t pid : pids)
            ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string CTestNetwork::Address(const std::string& host) const {
    return "10.77.0." + std::to_string(m_index.at(host) + 2);
}

std::string CTestNetwork::Namespace(const std::string& host) const {
    return m_strPrefix + host;
}

std::string CTestNetwork::LinkOf(const std::string& host) const {
    return "h" + std::to_string(m_index.at(host));
}

int CTestNetwork::Run(const std::vector<std::string>& given, std::string* pOutput) {
    std::vector<std::string> args = given;
    const std::string program = FindProgram(args[0]);
    if (program.empty()) {
        if (pOutput != nullptr) *pOutput = args[0] + " not found";
        return 127;
    }
    args[0] = program;
    int fds[2];
    if (::pipe(fds) != 0) return 127;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv = ArgvOf(args);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof(buffer))) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (pOutput != nullptr) *pOutput = output;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool CTestNetwork::Must(const std::vector<std::string>& args) {
    std::string output;
    if (Run(args, &output) == 0) return true;
    std::string command;
    for (const std::string& arg : args)
        command += (command.empty() ? "" : " ") + arg;
    m_strError = command + ": " + output;
    return false;
}

pid_t CTestNetwork::Start(const std::string& host, const std::string& strName,
                          const std::vector<std::string>& given, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> args = given;
    if (args[0].find('/') == std::string::npos) args[0] = FindProgram(args[0]);
    const int netns = ::open((kNetnsFolder + Namespace(host)).c_str(), O_RDONLY | O_CLOEXEC);
    const int log = ::open(LogOf(strName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (netns < 0 || log < 0 || args[0].empty()) {
        if (netns >= 0) ::close(netns);
        if (log >= 0) ::close(log);
        return -1;
    }
    std::vector<std::string> env;
    for (char** p = environ; *p != nullptr; ++p)
        env.emplace_back(*p);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv = ArgvOf(args);
    std::vector<char*> envp = ArgvOf(env);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only what is safe between fork and exec.
        ::setsid();
        if (::setns(netns, CLONE_NEWNET) != 0) ::_exit(125);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, STDIN_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(netns);
    ::close(log);
    if (pid > 0) m_pids.push_back(pid);
    return pid;
}

std::string CTestNetwork::LogOf(const std::string& strName) const {
    return m_strFolder + "/" + strName + ".log";
}

std::optional<std::string> CTestNetwork::WaitForLine(const std::string& strName, std::string_view needle,
                                                     std::chrono::milliseconds timeout,
                                                     std::size_t* pAt) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t nFrom = pAt != nullptr ? *pAt : 0;
    for (;;) {
        std::ifstream in(LogOf(strName), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only whole lines: a line still being written is looked at again.
        for (std::size_t at = nFrom; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos) break;
            const std::string_view line(text.data() + at, end - at);
            if (const std::size_t found = line.find(needle); found != std::string_view::npos) {
                if (pAt != nullptr) *pAt = end + 1;
                return std::string(line.substr(found + needle.size()));
            }
            at = end + 1;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<int> CTestNetwork::Wait(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            std::erase(m_pids, pid);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CTestNetwork::Signal(pid_t pid, int nSignal) {
    ::kill(pid, nSignal);
}

void CTestNetwork::KillHost(const std::string& host) {
    EndProcessesIn(Namespace(host));
    for (pid_t pid : std::vector<pid_t>(m_pids)) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) std::erase(m_pids, pid);
    }
    Must({"ip", "-n", Namespace(host), "link", "set", "eth0", "down"});
}

void CTestNetwork::ReviveHost(const std::string& host) {
    Must({"ip", "-n", Namespace(host), "link", "set", "eth0", "up"});
}

bool CTestNetwork::Partition(const std::string& host, const std::string& peer) {
    const std::string rules = m_strFolder + "/partition-" + host + ".nft";
    std::ofstream(rules) << "table inet " << kPartitionTable << " {\n"
                         << "  chain input { type filter hook input priority 0; ip saddr " << Address(peer)
                         << " drop; }\n"
                         << "  chain output { type filter hook output priority 0; ip daddr " << Address(peer)
                         << " drop; }\n"
                         << "}\n";
    return Must({"ip", "netns", "exec", Namespace(host), FindProgram("nft"), "-f", rules});
}

bool CTestNetwork::Heal(const std::string& host) {
    return Must({"ip", "netns", "exec", Namespace(host), FindProgram("nft"), "delete", "table", "inet",
                 kPartitionTable});
}

bool CTestNetwork::Delay(const std::string& host, int nMs, int nJitterMs) {
    // The host's end leaves the network's bridge for a bridge of its own with tap A; vde_switch
    // serves A, wirefilter carries what it gets between the switch and tap B, which is on the
    // network's bridge, delaying it both ways.
    const std::string n = std::to_string(m_index.at(host));
    const std::string bridge = "dl" + n, tapA = "ta" + n, tapB = "tb" + n;
    const std::string socket = m_strFolder + "/vde" + n;
    if (!Must({"ip", "-n", m_strBridge, "link", "add", bridge, "type", "bridge"}) ||
        !Must({"ip", "-n", m_strBridge, "link", "set", bridge, "up"}) ||
        !Must({"ip", "-n", m_strBridge, "tuntap", "add", "dev", tapA, "mode", "tap"}) ||
        !Must({"ip", "-n", m_strBridge, "tuntap", "add", "dev", tapB, "mode", "tap"}) ||
        !Must({"ip", "-n", m_strBridge, "link", "set", tapA, "master", bridge, "up"}) ||
        !Must({"ip", "-n", m_strBridge, "link", "set", tapB, "master", "br0", "up"}))
        return false;
    if (!Must({"ip", "netns", "exec", m_strBridge, FindProgram("vde_switch"), "--daemon", "--hub", "--tap",
               tapA, "--sock", socket}))
        return false;
    // wirefilter keeps a console on its standard input: a pipe that stays open.
    const std::string filter = "sleep infinity | exec " + FindProgram("wirefilter") + " -v " + socket +
                               ":tap://" + tapB + " -d " + std::to_string(nMs) + "+" +
                               std::to_string(nJitterMs);
    if (Start("net", "wirefilter-" + host, {"/bin/sh", "-c", filter}) < 0) return false;
    if (!WaitForLine("wirefilter-" + host, "starting", std::chrono::seconds(5))) {
        m_strError = "wirefilter did not start";
        return false;
    }
    return Must({"ip", "-n", m_strBridge, "link", "set", LinkOf(host), "nomaster"}) &&
           Must({"ip", "-n", m_strBridge, "link", "set", LinkOf(host), "master", bridge});
}

CTestNetwork::COnHost::COnHost(const CTestNetwork& network, const std::string& host) {
    m_nHome = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int netns = ::open((kNetnsFolder + network.Namespace(host)).c_str(), O_RDONLY | O_CLOEXEC);
    m_bEntered = m_nHome >= 0 && netns >= 0 && ::setns(netns, CLONE_NEWNET) == 0;
    if (netns >= 0) ::close(netns);
}

CTestNetwork::COnHost::~COnHost() {
    if (m_bEntered) ::setns(m_nHome, CLONE_NEWNET);
    if (m_nHome >= 0) ::close(m_nHome);
}

}  // namespace testing_deploy
