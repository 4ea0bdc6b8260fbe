#include "ProcessManager.h"

#include "Host.h"

namespace ProcessManager {

namespace {

std::function<bool(long)>& Scope() {
    static std::function<bool(long)> counts;
    return counts;
}

}  // namespace

std::vector<std::string> Process::OpenAppList() {
    if (!Scope())
        return Host::RunningProcessNames();
    std::vector<std::string> names;
    for (Host::RunningProcess& process : Host::RunningProcesses())
        if (Scope()(process.id))
            names.push_back(std::move(process.name));
    return names;
}

void Process::SetScopeForTesting(std::function<bool(long id)> counts) {
    Scope() = std::move(counts);
}

}  // namespace ProcessManager
