// verpoll: registers Hrefscout and its build number with the update-check scheme. No window,
// no output, no arguments; whatever happens, the exit code is 0.
#include "HrefscoutVersion.h"
#include "RegisterProgram.h"

int main() {
    try {
        RegisterProgram("Hrefscout", HREFSCOUT_BUILD_NUMBER, "Hrefscout");
    } catch (...) {
        // nothing is reported: the registration is a courtesy to the update checker
    }
    return 0;
}
