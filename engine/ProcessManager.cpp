/*
 * Lists the names of running processes from Host, either cached or freshly scanned. A predicate on
 * process ids, set for testing and held in a function-local static, filters that list when
 * present. When it is empty, the host's name list is returned as it is.
 */
#include "ProcessManager.h"

#include "Host.h"

namespace ProcessManager {

namespace {

std::function<bool(long)>& Scope() {
    static std::function<bool(long)> counts;
    return counts;
}

std::vector<std::string> List(Host::ProcessScan scan) {
    if (!Scope())
        return Host::RunningProcessNames(scan);
    std::vector<std::string> names;
    // Names are moved out of the temporary process list, keeping the host's order.
    for (Host::RunningProcess& process : Host::RunningProcesses(scan))
        if (Scope()(process.id))
            names.push_back(std::move(process.name));
    return names;
}

}  // namespace

std::vector<std::string> Process::OpenAppList() {
    return List(Host::ProcessScan::Cached);
}

std::vector<std::string> Process::OpenAppListFresh() {
    return List(Host::ProcessScan::Fresh);
}

void Process::SetScopeForTesting(std::function<bool(long id)> counts) {
    Scope() = std::move(counts);
}

}  // namespace ProcessManager
