#pragma once
// The client's private temporary folder. Attachments and downloaded documents wait there for
// other programs, so it must never be a place others can read, swap or plant files in:
// $XDG_RUNTIME_DIR/<suffix> where that is set, else $XDG_CACHE_HOME (~/.cache)/<suffix>tmp/.
// Never the shared /tmp.

#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <unistd.h>

// A folder that cannot be created or is not safe to use.
class EFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace PrivateTempFolder {

// The private temporary folder for Suffix ("Orvex Report/"), created when missing; ends with
// "/". Throws EFolderError when it cannot be created or is refused (see EnsureUnder).
std::string Path(const std::string& Suffix);

// Creates every folder of Relative under the existing folder Base with mode 0700 and checks each
// one, missing or not: a symbolic link, a non-folder or one that Owner does not own is refused
// (EFolderError); one that others may access is set back to 0700. Returns Base + "/" + Relative,
// ending with "/". Relative must not be absolute or hold "..".
std::string EnsureUnder(const std::string& Base, const std::string& Relative, uid_t Owner = geteuid());

}  // namespace PrivateTempFolder
