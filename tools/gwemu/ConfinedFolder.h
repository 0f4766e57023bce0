#pragma once
// A folder the emulator keeps files in, held open by its descriptor. Every name below it
// is opened relative to that descriptor one component at a time without following links,
// so a link planted inside (by a client, a test or a careless hand) never leads out of it.

#include <string>
#include <vector>

namespace gwemu {

class ConfinedFolder {
public:
    ConfinedFolder() = default;
    ~ConfinedFolder();
    ConfinedFolder(ConfinedFolder&& other) noexcept;
    ConfinedFolder& operator=(ConfinedFolder&& other) noexcept;
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;

    /// Opens the folder `path` that the user named, creating it (and its parents) when
    /// missing; links in that path are the user's own choice and are followed.
    static bool openTop(const std::string& path, ConfinedFolder& out, std::string& error);

    bool isOpen() const { return fd >= 0; }
    /// The folder's path, for messages.
    const std::string& path() const { return shown; }

    /// The folder `relative` below this one ("a/b"), created when missing and `create` is
    /// set; false with why, a link anywhere on the way being refused.
    bool folder(const std::string& relative, bool create, ConfinedFolder& out,
                std::string& error) const;
    /// Reads the regular file `name`; `found` is false (and the result true) when there is
    /// none. A link or anything but a regular file is refused.
    bool read(const std::string& name, std::string& text, bool& found, std::string& error) const;
    /// Replaces the regular file `name` with `text`: written to "name.new" beside it and
    /// renamed over, so a crash never leaves half a file. Refused when either name is a
    /// link or anything but a regular file.
    bool write(const std::string& name, const std::string& text, std::string& error) const;
    /// Removes everything inside the folder; a link is removed itself, never followed.
    bool clear(std::string& error) const;
    /// Removes the folder `name` below this one with everything in it.
    bool removeFolder(const std::string& name, std::string& error) const;
    /// The size of the regular file at `relative` ("a/b/file"); false when there is none,
    /// or when the way to it passes a link.
    bool fileSize(const std::string& relative, long long& size) const;
    /// The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    ConfinedFolder(int fd, std::string shown);
    bool clearBelow(int dirFd, const std::string& shownDir, int depth, std::string& error) const;

    int fd = -1;
    std::string shown;
};

} // namespace gwemu
