#pragma once
// The client's three ways of mailing files: one file, several files, or bytes first written into
// a file of the private temporary folder. All go through the mail layer (iface_MailService.h).

#include <string>
#include <string_view>
#include <vector>

#include "iface_MailService.h"

class IMessageService;

// One message with FileName attached; an empty Subject leaves the subject unset. When the
// message cannot be opened the file is deleted and EMailError passes to the caller.
void EMailFileWithOutlook(IMailService& Mail, const std::string& FileName, const std::string& Subject);

// One message with every file of FileList attached in order; Subject is set even when empty.
// When the message cannot be opened the files are deleted and EMailError passes to the caller.
void EMailFilesWithOutlook(IMailService& Mail, const std::vector<std::string>& FileList, const std::string& Subject);

// Writes Stream into TempPath + FileName (replacing such a file), or, with no FileName, into a
// new file named by the local time "yyyymmddhhnnsszzz", then EMailFileWithOutlook. A failure is
// shown as "Win32 Error: %d  Details: %s" under "File Error" and goes no further. TempPath ends
// with "/".
void EMailStreamAsFile(IMailService& Mail, IMessageService& Messages, const std::string& TempPath,
                       std::string_view Stream, const std::string& FileName, const std::string& Subject);

// The 17-digit local time stamp of EMailStreamAsFile's unnamed files.
std::string MailTimeStampName();
