#pragma once
// What the service takes of an asset's documents. The client checks a dropped file against
// these before it reads it, so a file the service would refuse is never read into memory.

#include <cstddef>
#include <cstdint>

namespace DocumentLimits {

// The largest stored document, in bytes.
inline constexpr int64_t MaxStoredDocumentSize = int64_t{64} << 20;
// The most characters of a document's description.
inline constexpr size_t MaxDescriptionLength = 255;
// The most characters of a link's full path or a stored document's file name.
inline constexpr size_t MaxLinkPathLength = 1024;
inline constexpr size_t MaxFileNameLength = 255;
// The length of the parts a stored document is downloaded in.
inline constexpr int64_t DownloadPartSize = int64_t{256} << 10;

}  // namespace DocumentLimits
