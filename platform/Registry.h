#pragma once
// TRegistry: the current user's registry (HKEY_CURRENT_USER), kept as a REGEDIT4 text file at
// <config home>/registry/HKEY_CURRENT_USER.reg (config home: $XDG_CONFIG_HOME, else ~/.config).
//
// Nothing is cached. Every read loads the file; every change is carried out at once, under the
// lock file beside it: the store is read afresh, changed, written whole to a temporary file and
// renamed over the old one. So a value written before a later failure stays, a second writer
// (another thread or process) never loses a change to a stale copy, and a crash leaves either
// the old file or the new one, never half of one.
//
// A store whose file or folder carries no write permission bits is read-only, for root too (as a
// read-only attribute is on Windows): keys open for reading only, and changes fail.
//
// Key texts follow the class library: a leading "\" counts from the root, anything else from the
// open key. Names compare without ASCII case.
#include "Exception.h"

#include <cstdint>
#include <functional>
#include <string>

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// Access rights, with their Windows values.
enum : std::uint32_t {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
};

class TRegistry {
public:
    explicit TRegistry(std::uint32_t access = KEY_ALL_ACCESS);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // The access that the next OpenKey asks for. Write access is refused by a read-only store.
    std::uint32_t Access;

    // Opens the key with Access; with canCreate a missing key is created first (a lasting key).
    // False when the key is missing (and not created), the access is refused or the store
    // cannot be read or written; the key opened before stays closed then.
    bool OpenKey(const std::string& key, bool canCreate);
    // Opens an existing key for reading (Access becomes KEY_READ).
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool KeyExists(const std::string& key);
    // Creates the key (and the keys above it) without opening it. Throws ERegistryException.
    void CreateKey(const std::string& key);

    // The open key's path below the root, without a leading "\"; "" for the root itself.
    const std::string& CurrentPath() const { return FPath; }
    bool HasCurrentKey() const { return FOpen; }

    // Values of the open key. Writes need a key opened with write access; they throw
    // ERegistryException on failure, and a value written is in the store when they return.
    void WriteString(const std::string& name, const std::string& value);  // REG_SZ
    void WriteInteger(const std::string& name, std::int32_t value);       // REG_DWORD
    std::string ReadString(const std::string& name);  // "" when missing; throws if not a string
    std::int32_t ReadInteger(const std::string& name);  // throws when missing or not a DWORD
    bool ValueExists(const std::string& name);

    // The store file of the current user, from the environment at the time of the call.
    static std::string StoreFileName();

    // Test seam: consulted before every step that needs write access, with the operation
    // ("open" for opening with write access, "create" for creating a key, "write" for setting a
    // value), the key's full path ("HKEY_CURRENT_USER\...") and the value name. Returning true
    // makes that step fail as a denied call would. Set it while no registry work runs.
    using FaultHook = std::function<bool(const std::string& operation, const std::string& key, const std::string& value)>;
    static void SetFaultHook(FaultHook hook);

private:
    bool FOpen = false;
    bool FWritable = false;
    std::string FPath;
};
