#pragma once

namespace corbelia {

class Library;

// The index's "scan" and "apply" driver verbs: the first run's look-through
// of one folder, and bringing in what it proposes, with their lines written
// to the index's log. They live here rather than with the index's other
// verbs because the index sits below the first run. Main thread; does
// nothing unless the test driver runs.
class LookThroughVerbs {
public:
    LookThroughVerbs() = delete;

    static void listen(Library& library);
};

} // namespace corbelia
