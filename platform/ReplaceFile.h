#pragma once
// Replacing a file whole, so that readers and a crash see either the old file or the new one.
//
// - A name that is a symbolic link is opened through the link, as the kernel follows it (a
//   dangling link makes the file it names), and that file is rewritten in place; the link stays
//   a link. The program never resolves a link itself to rename a file over where it pointed.
// - The new bytes go to an unnamed temporary file in the target's folder (O_TMPFILE), which gets
//   a name only when it is complete; so a process killed while writing leaves nothing behind.
//   Where the file system has no unnamed files, a hidden named one beside the target is used
//   (removed again on every failure the process lives through).
// - The replacement keeps the old file's mode, and its owner and group where the system lets us
//   (root may give a file back to its user; a user may keep a group of theirs).
// - A file that carries no write permission for us is refused, as opening it for writing would
//   be (renaming over it would succeed).
// - When no new file can be made in the folder (a folder we may not write) but the target
//   exists and is writable, it is written in place: truncated and rewritten, as a plain save
//   would.
// - A target that is not a regular file (a device, a FIFO, a socket) is refused: replacing it
//   would put a plain file in place of the device.
// - A temporary file has a name only while it is locked by its writer; the hidden temporary
//   files of the same target that an earlier, killed writer left behind are removed first.
// Every failure is EInOutError with the system's error code and text.
#include "Exception.h"

#include <string>
#include <string_view>

class TReplaceFile {
public:
    // A file made new gets newFileMode less the umask.
    explicit TReplaceFile(const std::string& fileName, unsigned newFileMode = 0666);  // throws EInOutError
    ~TReplaceFile();                                      // an unfinished replacement is dropped
    TReplaceFile(const TReplaceFile&) = delete;
    TReplaceFile& operator=(const TReplaceFile&) = delete;

    // All the bytes or EInOutError; a failed write drops the replacement.
    void Write(std::string_view bytes);
    // Flushes the bytes to the disk and puts them in place of the target.
    void Commit();

    // The name that is written.
    const std::string& Target() const { return FTarget; }
    bool InPlace() const { return FInPlace; }

    // Test seam: makes new replacements use a named temporary file as on a file system without
    // unnamed ones. Set it while no replacement runs.
    static void SetUnnamedTemporaryFiles(bool allowed);

private:
    void OpenThroughLink(unsigned newFileMode);
    [[noreturn]] void Fail(int errorCode);
    void Drop();
    void LinkUnnamed();
    std::string FTarget;
    std::string FTemp;  // the named temporary file, while it exists
    int FFd = -1;
    bool FUnnamed = false;
    bool FInPlace = false;
    bool FTargetExists = false;
};

// The text of the failure for a target that is not a regular file.
extern const char* const NotARegularFileText;

// The folder that holds a path: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);

// Replaces the file with the bytes (TReplaceFile, one write).
void ReplaceFileWith(const std::string& fileName, std::string_view bytes, unsigned newFileMode = 0666);
