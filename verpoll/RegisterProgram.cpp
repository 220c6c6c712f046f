#include "RegisterProgram.h"

#include "Registry.h"

#include <exception>

namespace {

// A key exists for the scheme when it opens with full access or, failing that, for reading.
bool KeyOpens(TRegistry& reg, const std::string& key) {
    reg.Access = KEY_ALL_ACCESS;
    if (reg.OpenKey(key, false)) return true;
    return reg.OpenKeyReadOnly(key);
}

}  // namespace

bool RegisterProgram(const std::string& ProgramName, std::int32_t Build, const std::string& DistinctName) {
    try {
        TRegistry reg(KEY_ALL_ACCESS);  // closes whatever is open on every way out
        if (!KeyOpens(reg, VerpollKey)) return true;
        reg.CloseKey();

        const std::string author = VerpollKey + "\\" + AuthorKey;
        if (KeyOpens(reg, author)) {
            reg.CloseKey();  // an existing author entry is theirs to keep as it is
        } else {
            reg.Access = KEY_ALL_ACCESS;
            if (!reg.OpenKey(author, true)) return false;
            reg.WriteString("Author", AuthorName);
            reg.WriteString("DisplayHost", AuthorDisplayHost);
            reg.WriteString("InfoURL", AuthorInfoURL);
            reg.CloseKey();
        }

        reg.Access = KEY_ALL_ACCESS;
        if (!reg.OpenKey(author + "\\" + ProgramName, true)) return false;
        reg.WriteString("DistinctName", DistinctName);
        reg.WriteInteger("Build", Build);
        reg.CloseKey();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
