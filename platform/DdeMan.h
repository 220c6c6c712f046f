#pragma once
// A DDE client conversation with a browser. There is no DDE here: the conversation is carried
// over the browser's command line. A server answers when the service application exists and can
// be run; a request on the topic "WWW_OpenURL" with the item "u,,0xFFFFFFFF,0x3" starts the
// service application with u as its one argument (browsers hand it on to their running window);
// when the service application is the program of the desktop's browser, the browser's whole
// command from its desktop entry is started, with u in the place of its document. A request on
// "WWW_Activate" does nothing.
#include <optional>
#include <string>

enum TDataMode { ddeAutomatic, ddeManual };

class TDdeClientConv {
public:
    TDdeClientConv() = default;
    ~TDdeClientConv();
    TDdeClientConv(const TDdeClientConv&) = delete;
    TDdeClientConv& operator=(const TDdeClientConv&) = delete;

    // The program started when no server answers, and the one that serves requests.
    std::string ServiceApplication;
    TDataMode ConnectMode = ddeAutomatic;

    // Names service and topic; in ddeAutomatic mode opens the link at once. True when linked.
    bool SetLink(const std::string& service, const std::string& topic);
    // Ends any conversation held, connects; when no server answers, starts ServiceApplication
    // (WinExec, minimised without activation) and, when that started, connects once more.
    bool OpenLink();
    void CloseLink();
    bool Connected() const { return FConnected; }

    // A synchronous request on the conversation; no reply without a conversation or when the
    // server cannot serve it.
    std::optional<std::string> RequestData(const std::string& item);

private:
    bool Connect();
    std::string FService;
    std::string FTopic;
    bool FConnected = false;
};

// The URL in a "WWW_OpenURL" item: the text before the ",,0xFFFFFFFF,0x3" that ends it, or
// else the text before its first comma.
std::string DdeOpenURLItemURL(const std::string& item);
