#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ProcessManager {

class Process {
public:
    // The names of this account's running processes, duplicates kept, names unchanged; every
    // name is read anew at each call. Processes of other accounts that earlier calls found
    // not ours are asked about again only now and then (Host::ProcessScan::Cached): the
    // watch's tick.
    static std::vector<std::string> OpenAppList();
    // The same, every process asked about anew: the check right before a command acts.
    static std::vector<std::string> OpenAppListFresh();

    // Test seam: only the processes whose ID `counts` accepts are listed (tests list the
    // processes they started, whatever else runs on the machine). An empty function lists
    // every process again.
    static void SetScopeForTesting(std::function<bool(long id)> counts);
};

}  // namespace ProcessManager
