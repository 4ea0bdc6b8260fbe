#include "ProcessManager.h"

#include "Host.h"

namespace ProcessManager {

std::vector<std::string> Process::OpenAppList() {
    return Host::RunningProcessNames();
}

}  // namespace ProcessManager
