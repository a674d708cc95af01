#pragma once

namespace corbelia {

// True in the coworker's tool-server process (the arguments hold "--mcp");
// worked out once, on first use. Any thread.
bool isToolServer();
// Lets a test or the tool-server entry decide the flag before first use.
void setToolServer(bool on);

} // namespace corbelia
