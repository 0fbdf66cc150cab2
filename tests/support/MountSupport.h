#pragma once

// Folders that behave as on a user's machine where a test cannot make them so
// with permissions alone (the tests may run as root): a read-only folder and a
// small, quickly full file system. Both need the right to mount; a test that
// gets `Mounted() == false` skips with Why().

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

class ScopedMount {
public:
    // The folder itself, mounted over itself read-only.
    static ScopedMount ReadOnly(const std::string& folder) {
        ScopedMount m(folder);
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return m.Failed("bind mount");
        m.m_mounted = true;
        if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
            0)
            return m.Failed("read-only remount");
        return m;
    }
    // A tmpfs of the given size over the (empty) folder.
    static ScopedMount SmallDisk(const std::string& folder, const std::string& size) {
        ScopedMount m(folder);
        const std::string options = "size=" + size + ",mode=0777";
        if (::mount("qvc-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return m.Failed("tmpfs mount");
        m.m_mounted = true;
        return m;
    }

    ScopedMount(ScopedMount&& other) noexcept
        : m_folder(std::move(other.m_folder)), m_why(std::move(other.m_why)),
          m_mounted(std::exchange(other.m_mounted, false)) {}
    ScopedMount& operator=(ScopedMount&&) = delete;
    ~ScopedMount() {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }

    bool Mounted() const { return m_mounted && m_why.empty(); }
    std::string Why() const { return m_why; }

private:
    explicit ScopedMount(std::string folder) : m_folder(std::move(folder)) {}
    ScopedMount Failed(const char* what) {
        m_why =
            std::string(what) + " of " + m_folder + " not permitted here: " + std::strerror(errno);
        return std::move(*this);
    }

    std::string m_folder;
    std::string m_why;
    bool m_mounted = false;
};
