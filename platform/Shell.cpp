// GIO lives in this file alone and no Qt header may come in: Qt's "signals" macro breaks
// <gio/gio.h>.
#include "Shell.h"

#include "WinExec.h"

#include <gio/gio.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr intptr_t ShellSuccess = 42;
constexpr intptr_t NoAssociation = SE_ERR_NOASSOC;
constexpr intptr_t LaunchFailed = SE_ERR_ACCESSDENIED;

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string JoinPath(const char* directory, const char* file) {
    std::string name = file ? file : "";
    if (!name.empty() && name[0] == '/') return name;
    if (!directory || !*directory) return name;
    std::string dir = directory;
    if (dir.back() != '/') dir += '/';
    return dir + name;
}

// The content type the desktop gives a file of this name, or empty when it knows none.
std::string ContentTypeOfName(const std::string& name) {
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    std::string result;
    if (type && !g_content_type_is_unknown(type)) {
        gchar* mime = g_content_type_get_mime_type(type);
        result = mime ? mime : type;
        g_free(mime);
    }
    g_free(type);
    return result;
}

bool EqualNoCase(const std::string& a, const char* b) {
    return g_ascii_strcasecmp(a.c_str(), b) == 0;
}

// One Exec argument in the form of a Windows command: the field codes that take the document
// become "%1", "%%" becomes "%", the other field codes are dropped.
std::string ExpandFieldCodes(const std::string& arg) {
    std::string out;
    for (size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] != '%' || i + 1 >= arg.size()) {
            out += arg[i];
            continue;
        }
        const char code = arg[++i];
        if (code == 'u' || code == 'U' || code == 'f' || code == 'F') out += "%1";
        else if (code == '%') out += '%';
    }
    return out;
}

// The arguments of the application's command line as it stands, field codes and all. (GIO's
// own "executable" of an application cuts a quoted program path at its first blank, so the
// line is parsed here.)
std::vector<std::string> CommandLineOf(GAppInfo* app) {
    std::vector<std::string> args;
    const char* exec = g_app_info_get_commandline(app);
    gint argc = 0;
    gchar** argv = nullptr;
    if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr)) {
        for (gint i = 0; i < argc; ++i) args.emplace_back(argv[i]);
        g_strfreev(argv);
    }
    return args;
}

// The command line with the program that it really starts first.
std::vector<std::string> ArgumentsOf(GAppInfo* app) {
    std::vector<std::string> args = CommandLineOf(app);
    // Desktop entries often start their program through "env NAME=value ... program": the
    // application's program is the one env runs, not env itself.
    if (!args.empty() && (args[0] == "env" || args[0] == "/usr/bin/env" || args[0] == "/bin/env")) {
        size_t first = 1;
        while (first < args.size() && args[first].find('=') != std::string::npos && args[first][0] != '-') ++first;
        if (first < args.size() && args[first][0] != '-') args.erase(args.begin(), args.begin() + static_cast<long>(first));
    }
    return args;
}

std::string ProgramOf(GAppInfo* app) {
    const std::vector<std::string> args = ArgumentsOf(app);
    return args.empty() ? std::string() : args.front();
}

// The default program's command line for a content type, or empty.
std::string OpenCommandFor(const std::string& contentType) {
    // Content types are MIME types here, whose names ignore case; GIO's lookup does not.
    gchar* type = g_ascii_strdown(contentType.c_str(), -1);
    GAppInfo* app = g_app_info_get_default_for_type(type, FALSE);
    g_free(type);
    if (!app) return {};
    const std::vector<std::string> args = ArgumentsOf(app);
    g_object_unref(app);
    if (args.empty()) return {};
    // The program always in double quotes, as registry commands for browsers write it: a reader
    // of the command then finds the program even when options follow it.
    std::string command = QuoteArgument(args[0], true);
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string arg = ExpandFieldCodes(args[i]);
        if (arg.empty() && !args[i].empty()) continue;  // a dropped field code
        command += ' ';
        command += arg == "%1" ? arg : QuoteArgument(arg);
    }
    return command;
}

// The full path a program name stands for, as FindExecutableA reports it; empty when none.
std::string FullProgramPath(const std::string& program) {
    if (program.empty()) return {};
    gchar* full = g_find_program_in_path(program.c_str());
    std::string result = full ? full : "";
    g_free(full);
    return result;
}

// Whether two paths name the same file.
bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    struct stat x, y;
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// One argument of an Exec line with its field codes expanded; false when it expands to nothing
// and is left out. The document goes in at the first document code only.
bool ExpandArgument(const std::string& arg, GAppInfo* app, const std::string& document, bool& documentUsed,
                    std::string& out) {
    out.clear();
    bool dropped = false;
    for (size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] != '%' || i + 1 >= arg.size()) {
            out += arg[i];
            continue;
        }
        const char code = arg[++i];
        if (code == '%') {
            out += '%';
        } else if (code == 'u' || code == 'U' || code == 'f' || code == 'F') {
            if (!documentUsed) out += document;
            else dropped = true;
            documentUsed = true;
        } else if (code == 'c') {
            const char* name = g_app_info_get_name(app);
            out += name ? name : "";
        } else {
            dropped = true;
        }
    }
    return !(out.empty() && dropped);
}

}  // namespace

std::vector<std::string> BrowserCommandFor(const std::string& program, const std::string& document) {
    for (const char* type : {"text/html", "x-scheme-handler/http", "x-scheme-handler/https"}) {
        GAppInfo* app = g_app_info_get_default_for_type(type, FALSE);
        if (!app) continue;
        std::vector<std::string> command;
        if (SameFile(FullProgramPath(ProgramOf(app)), program)) {
            bool documentUsed = false;
            std::string expanded;
            for (const std::string& arg : CommandLineOf(app))
                if (ExpandArgument(arg, app, document, documentUsed, expanded)) command.push_back(expanded);
            if (!documentUsed && !command.empty()) command.push_back(document);
        }
        g_object_unref(app);
        if (!command.empty()) return command;
    }
    return {};
}

intptr_t FindExecutableA(const char* file, const char* directory, char* result) {
    result[0] = '\0';
    const std::string path = JoinPath(directory, file);
    if (path.empty() || !Exists(path)) return SE_ERR_FNF;
    const std::string type = ContentTypeOfName(path);
    if (type.empty()) return SE_ERR_NOASSOC;
    GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
    if (!app) return SE_ERR_NOASSOC;
    const std::string program = ProgramOf(app);
    g_object_unref(app);
    gchar* full = program.empty() ? nullptr : g_find_program_in_path(program.c_str());
    // A path that does not fit the buffer cannot be reported at all; a cut one would be wrong.
    intptr_t rc = SE_ERR_NOASSOC;
    if (full && std::strlen(full) < MAX_PATH) {
        std::strcpy(result, full);
        rc = ShellSuccess;
    }
    g_free(full);
    return rc;
}

intptr_t ShellExecuteA(void*, const char* operation, const char* file, const char*, const char* directory, int) {
    if (operation && std::strcmp(operation, "open") != 0) return SE_ERR_NOASSOC;
    if (!file || !*file) return SE_ERR_FNF;

    gchar* scheme = g_uri_parse_scheme(file);
    const bool isURI = scheme != nullptr;
    const bool isFileURI = scheme && g_ascii_strcasecmp(scheme, "file") == 0;
    g_free(scheme);

    if (isURI) {
        if (isFileURI) {
            gchar* path = g_filename_from_uri(file, nullptr, nullptr);
            const bool exists = path && Exists(path);
            g_free(path);
            if (!exists) return SE_ERR_FNF;
        }
        GError* error = nullptr;
        const gboolean ok = g_app_info_launch_default_for_uri(file, nullptr, &error);
        if (error) g_error_free(error);
        return ok ? ShellSuccess : NoAssociation;
    }

    const std::string path = JoinPath(directory, file);
    if (!Exists(path)) return SE_ERR_FNF;
    GFile* gfile = g_file_new_for_path(path.c_str());
    // By the name first, as FindExecutableA decides; the desktop's look at the contents only
    // for a name that tells nothing.
    const std::string type = ContentTypeOfName(path);
    GAppInfo* app = type.empty() ? nullptr : g_app_info_get_default_for_type(type.c_str(), FALSE);
    if (!app) app = g_file_query_default_handler(gfile, nullptr, nullptr);
    intptr_t rc = SE_ERR_NOASSOC;
    if (app) {
        GList files = {gfile, nullptr, nullptr};
        rc = g_app_info_launch(app, &files, nullptr, nullptr) ? ShellSuccess : LaunchFailed;
        g_object_unref(app);
    }
    g_object_unref(gfile);
    return rc;
}

std::string ShellProgramFor(const char* file, const char* directory) {
    if (!file || !*file) return {};
    GAppInfo* app = nullptr;
    gchar* scheme = g_uri_parse_scheme(file);
    if (scheme && g_ascii_strcasecmp(scheme, "file") != 0) {
        app = g_app_info_get_default_for_uri_scheme(scheme);
    } else {
        std::string path;
        if (scheme) {
            gchar* local = g_filename_from_uri(file, nullptr, nullptr);
            path = local ? local : "";
            g_free(local);
        } else {
            path = JoinPath(directory, file);
        }
        const std::string type = path.empty() ? std::string() : ContentTypeOfName(path);
        if (!type.empty()) app = g_app_info_get_default_for_type(type.c_str(), FALSE);
        if (!app && !path.empty() && Exists(path)) {
            GFile* gfile = g_file_new_for_path(path.c_str());
            app = g_file_query_default_handler(gfile, nullptr, nullptr);
            g_object_unref(gfile);
        }
    }
    g_free(scheme);
    if (!app) return {};
    const std::string program = FullProgramPath(ProgramOf(app));
    g_object_unref(app);
    return program;
}

bool QueryClassesRootDefault(const char* subKey, char* data, unsigned long* size) {
    const std::string key = subKey ? subKey : "";
    std::string value;
    static const char suffix[] = "\\shell\\open\\command";
    const size_t suffixLength = sizeof suffix - 1;
    if (key.size() > 1 && key[0] == '.' && key.find('\\') == std::string::npos) {
        value = ContentTypeOfName("document" + key);
    } else if (key.size() > suffixLength && EqualNoCase(key.substr(key.size() - suffixLength), suffix)) {
        value = OpenCommandFor(key.substr(0, key.size() - suffixLength));
    }
    if (value.empty() || value.size() + 1 > *size) return false;
    std::memcpy(data, value.c_str(), value.size() + 1);
    *size = static_cast<unsigned long>(value.size() + 1);
    return true;
}
