#pragma once
// Opening a URL or a local file in the web browser, by the route the DDE setting selects.
#include <QString>

#include <functional>
#include <string>

class QAbstractItemView;

// With the DDE setting on (the default): blanks become "%20" and the DDE route opens it, which
// may raise "Das angegebene Browserprogramm exitiert nicht!". Otherwise the shell route with the
// URL unchanged. Returns once the URL is handed on.
// The browser is never this program itself: then nothing is started and the notice (see
// SetOpenURLNotice) says why.
void OpenURL(const std::string& URL);

// Where OpenURL says that it started nothing (the main window's status bar); none by default.
void SetOpenURLNotice(std::function<void(const QString&)> notice);

// The URL list's double-click: the bytes of the selected row's URL column go to OpenURL; with no
// row selected nothing happens.
void OpenSelectedRowURL(const QAbstractItemView* listView);
