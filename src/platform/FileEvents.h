#pragma once

#include <QtGlobal>

namespace corbelia {

// Event flags of a folder watch, as fixed bits: each platform's watcher
// turns its own events into them, so the handlers that sort events test the
// same bits everywhere.
namespace FileEvents {
inline constexpr quint32 mustScanSubDirs = 0x00000001; // changes below were lost: rescan the path's tree
inline constexpr quint32 userDropped = 0x00000002;
inline constexpr quint32 kernelDropped = 0x00000004;
inline constexpr quint32 rootChanged = 0x00000020; // the watched folder itself was moved or removed
inline constexpr quint32 unmount = 0x00000080;
inline constexpr quint32 itemCreated = 0x00000100;
inline constexpr quint32 itemRemoved = 0x00000200;
inline constexpr quint32 itemInodeMetaMod = 0x00000400;
inline constexpr quint32 itemRenamed = 0x00000800;
inline constexpr quint32 itemModified = 0x00001000;
inline constexpr quint32 itemIsFile = 0x00010000;
inline constexpr quint32 itemIsDir = 0x00020000;
} // namespace FileEvents

} // namespace corbelia
