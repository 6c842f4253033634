// A small network of test hosts on this machine, for the tests of servers on several hosts: one
// network namespace per host, each with one link (a veth pair) to a bridge that lives in a
// namespace of its own, addresses from 10.77.0.0/24 and no route out, so that nothing a test sends
// leaves the namespaces it made. Names carry the test process's id, so that two runs never meet;
// a run that died before it could clean up is cleaned up by the next one (RemoveLeftovers).
//
// On this network a test starts programs on hosts (their output in a log file of the run's
// folder), kills a host, cuts a host off from another with nftables and heals it, and delays a
// host's link both ways (vde_switch and wirefilter: this kernel has no netem). Everything it made,
// the processes too, goes when the object goes, whether the test passed or not.
//
// Needs root, iproute2's `ip netns`, nft, vde_switch and wirefilter: Unavailable() says what is
// missing, and the test skips then.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_deploy {

class CTestNetwork {
public:
    // Why no network can be built here (empty when one can): not root, or a tool missing.
    static std::string Unavailable();
    // Removes the namespaces (and ends the processes in them) of runs whose process is gone.
    static void RemoveLeftovers();

    // One host per name, the first at 10.77.0.2, the next at .3, and so on.
    explicit CTestNetwork(const std::vector<std::string>& hosts);
    ~CTestNetwork();
    CTestNetwork(const CTestNetwork&) = delete;
    CTestNetwork& operator=(const CTestNetwork&) = delete;

    // Empty when the network stands; else what failed.
    const std::string& Error() const { return m_strError; }
    std::string Address(const std::string& host) const;
    std::string Namespace(const std::string& host) const;
    static constexpr const char* kSubnet = "10.77.0.0/24";
    // The run's folder under the temporary folder: logs and the hosts' data. Removed at the end.
    const std::string& Folder() const { return m_strFolder; }

    // Starts a program on the host, in a process group of its own, with its output (stdout and
    // stderr) in Folder()/NAME.log and the extra environment; its pid, or -1.
    pid_t Start(const std::string& host, const std::string& strName, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {});
    // The log of a program started as NAME.
    std::string LogOf(const std::string& strName) const;
    // Waits until a line of the log holds the needle, reading on from *pAt (which then stands after
    // that line); the rest of the line after the needle, or none when time runs out.
    std::optional<std::string> WaitForLine(const std::string& strName, std::string_view needle,
                                           std::chrono::milliseconds timeout,
                                           std::size_t* pAt = nullptr) const;
    // The exit status of a started program once it ends (128 + signal when a signal ended it), or
    // none when it is still running after the timeout.
    std::optional<int> Wait(pid_t pid, std::chrono::milliseconds timeout);
    void Signal(pid_t pid, int nSignal);

    // The host dies: every process on it is killed and its link goes down.
    void KillHost(const std::string& host);
    // Its link comes up again (it comes back with nothing running).
    void ReviveHost(const std::string& host);
    // Every packet between the host and the peer is dropped (nftables in the host's namespace), and
    // flows again. False (with Error()) when nft refuses.
    bool Partition(const std::string& host, const std::string& peer);
    bool Heal(const std::string& host);
    // The host's link delays each packet by ms, give or take jitter, each way.
    bool Delay(const std::string& host, int nMs, int nJitterMs);

    // While it lives, the calling thread is on the host: the sockets it makes from then on are the
    // host's. (A network namespace is a thread's own.)
    class COnHost {
    public:
        COnHost(const CTestNetwork& network, const std::string& host);
        ~COnHost();
        COnHost(const COnHost&) = delete;
        COnHost& operator=(const COnHost&) = delete;
        bool Entered() const { return m_bEntered; }

    private:
        int m_nHome = -1;
        bool m_bEntered = false;
    };

private:
    // Runs a tool to its end in this process's namespace; its exit status, its output in *pOutput.
    int Run(const std::vector<std::string>& args, std::string* pOutput = nullptr);
    bool Must(const std::vector<std::string>& args);
    void EndProcessesIn(const std::string& strNamespace);
    std::string LinkOf(const std::string& host) const;  // the host's end in the bridge's namespace

    std::string m_strPrefix;  // "tarnwick-PID-"
    std::string m_strBridge;  // the bridge's namespace
    std::vector<std::string> m_hosts;
    std::map<std::string, int> m_index;
    std::vector<std::string> m_namespaces;  // made so far
    std::vector<pid_t> m_pids;
    std::string m_strFolder;
    std::string m_strError;
};

}  // namespace testing_deploy
