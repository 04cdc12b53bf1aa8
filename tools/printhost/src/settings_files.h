// The settings files that `printhost options --load/--save` hands to the main page's file
// dialogs, and the lock that keeps two runs from storing the preferences over each other.
//
// A Windows path names a file of the machine, taken as the machine's own dialogs take it
// (".." folded as far as the drive's root). A file of this computer is one file of this
// computer whatever characters its name holds: inside the machine's drive folders it is
// used by its Windows path only when that path leads back to exactly that file; any other is
// copied into a folder that printhost makes for the run (a unique name of its own, never
// derived from the user's), which goes when the run ends.
#pragma once

#include <filesystem>
#include <string>

namespace printhost {

// Whether a name given on the command line is a Windows path of the machine ("C:...").
bool IsWindowsPath(const std::string& path);

class SettingsFileCopy {
public:
    SettingsFileCopy() = default;
    SettingsFileCopy(const SettingsFileCopy&) = delete;
    SettingsFileCopy& operator=(const SettingsFileCopy&) = delete;
    ~SettingsFileCopy();

    // Resolves `named` (as the user wrote it). False with `error` for a name that names no
    // file, or when the machine has no temporary folder to copy it into.
    bool Resolve(const std::string& named, std::string& error);

    // For a load: brings the user's file into the machine when it is copied, and checks that
    // it holds a settings file at all, as the machine's profile reader reads it there. kOk, or
    // the exit code with `error`: kUnreadable for a file that cannot be read, is empty, is too
    // large to be a settings file (told before anything reads it whole) or is no settings file
    // (naming the encoding it was read in).
    int PrepareLoad(std::string& error);
    // For a save over a file of this computer that exists: the page replaces the keys it
    // writes and keeps the others, as in a file of the machine; so the copy starts as that
    // file. False with `error` when it cannot be read, or when the file there is too large to
    // be read back as a settings file (before anything is written).
    bool PrepareSave(std::string& error);
    // After the page saved: whether it wrote a file that can be read back as a settings file
    // (not too large), and the copy back to the user's file, which is left as it was when not.
    // False with `error` (lower case, for "... could not be saved as X: error").
    bool FinishSave(std::string& error) const;

    const std::u16string& MachinePath() const { return machinePath_; }
    bool Copied() const { return !host_.empty(); }
    // The user's file of this computer (empty for a Windows path).
    const std::filesystem::path& Host() const { return host_; }
    // A Windows path that the machine folds to another (its ".." taken out): that path.
    const std::u16string& FoldedFrom() const { return foldedFrom_; }

private:
    std::u16string machinePath_;
    std::u16string foldedFrom_;
    std::filesystem::path host_;        // the user's file, when it is copied in or out
    std::filesystem::path hostCopy_;    // the copy in the machine
    std::filesystem::path copyFolder_;  // the folder made for the copy
};

// An exclusive lock on the machine's printing preferences, held from reading them to storing
// them, so that a second run reads what the first stored. Released when destroyed.
class PreferencesLock {
public:
    PreferencesLock() = default;
    PreferencesLock(const PreferencesLock&) = delete;
    PreferencesLock& operator=(const PreferencesLock&) = delete;
    ~PreferencesLock();

    // Takes the lock, waiting for another run that holds it; `waiting` is called once when it
    // must wait. False with `error` when the lock file cannot be opened.
    template <typename Waiting>
    bool Take(Waiting&& waiting, std::string& error) {
        if (!Open(error)) return false;
        if (TryLock()) return true;
        waiting();
        return Lock(error);
    }

private:
    bool Open(std::string& error);
    bool TryLock();
    bool Lock(std::string& error);
    int fd_ = -1;
};

}  // namespace printhost
