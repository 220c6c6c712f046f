#include "DataProtection.h"

#include "Exception.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

void InitSodium() {
    if (sodium_init() < 0) throw Exception("libsodium cannot be initialised");
}

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config";
    if (const passwd* pw = ::getpwuid(::getuid())) return std::string(pw->pw_dir) + "/.config";
    throw Exception("no home folder for the data protection key");
}

std::string KeyFolder() { return ConfigHome() + "/dataprotection"; }

bool ReadExact(int fd, unsigned char* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Loads the key; false when there is none. A key file that is not the user's own regular file,
// that others may read or that has the wrong size is not used (a key others can read protects
// nothing).
bool LoadKey(const std::string& path, Key& key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
              (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(key.size()) &&
              ReadExact(fd, key.data(), key.size());
    ::close(fd);
    return ok;
}

void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw Exception("cannot make " + path + ": " + std::strerror(errno));
}

// Makes a new random key unless another process got there first; either way the key in the
// file is the one used.
Key CreateKey(const std::string& path) {
    const std::string home = ConfigHome();
    MakeFolder(home);
    MakeFolder(KeyFolder());

    Key key;
    randombytes_buf(key.data(), key.size());
    std::string temp = path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // 0600
    if (fd < 0) throw Exception("cannot make " + path + ": " + std::strerror(errno));
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // link() never replaces: a key made meanwhile by another process wins.
    if (ok && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    int err = errno;
    ::unlink(temp.c_str());
    sodium_memzero(key.data(), key.size());
    if (!ok) throw Exception("cannot make " + path + ": " + std::strerror(err));
    if (!LoadKey(path, key)) throw Exception("the data protection key " + path + " cannot be used");
    return key;
}

std::string ToBase64(const std::vector<unsigned char>& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace

std::string DataProtectionKeyFile() { return KeyFolder() + "/secretbox.key"; }

bool IsProtectedText(std::string_view text) { return text.substr(0, ProtectedPrefix.size()) == ProtectedPrefix; }

std::string ProtectText(std::string_view plain) {
    InitSodium();
    const std::string path = DataProtectionKeyFile();
    Key key;
    if (!LoadKey(path, key)) key = CreateKey(path);

    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    static const unsigned char nothing = 0;  // never a null message pointer, even for ""
    const auto* message = plain.empty() ? &nothing : reinterpret_cast<const unsigned char*>(plain.data());
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES, message, plain.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    return std::string(ProtectedPrefix) + ToBase64(sealed);
}

namespace {
std::optional<std::string> OpenProtectedText(std::string_view text) {
    InitSodium();
    std::string_view b64 = text.substr(ProtectedPrefix.size());
    if (b64.empty()) return std::nullopt;
    std::vector<unsigned char> sealed(b64.size());
    size_t len = 0;
    if (sodium_base642bin(sealed.data(), sealed.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    if (len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;

    Key key;
    if (!LoadKey(DataProtectionKeyFile(), key)) return std::nullopt;
    std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                        sealed.data() + crypto_secretbox_NONCEBYTES,
                                        len - crypto_secretbox_NONCEBYTES, sealed.data(), key.data());
    sodium_memzero(key.data(), key.size());
    if (rc != 0) return std::nullopt;
    return plain;
}
}  // namespace

std::optional<std::string> UnprotectText(std::string_view text) {
    if (!IsProtectedText(text)) return std::nullopt;
    // Nothing to open with (no home folder to find the key in, a crypto library that does not
    // start) is a text that cannot be opened, never an error that stops the program's start.
    try {
        return OpenProtectedText(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
