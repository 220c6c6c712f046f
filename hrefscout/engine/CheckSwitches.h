#pragma once
// The [Check] switches, one row each: its key in the settings file, its field, its options on
// hrefscout-check's command line, whether it is on among today's defaults, and its place on the
// configuration dialog's page "チェック方法" (caption and tooltip). The settings file's reader and
// writer, today's defaults, the command line and its merge over a settings file, and the page
// all walk this table, so a new switch is a field of TCheckSettings, a row here and the
// behaviour that reads the field. Rows are in the order of the page, which is also the order in
// which the section's keys are written.
#include "CheckSettings.h"

#include <QtGlobal>

inline constexpr const char* CheckSection = "Check";

// A number of the section, shown in a spin field: a row of its own, or beside its switch's box
// (then enabled while the box is checked, and written with the switch).
struct TCheckNumber {
    const char* Key;
    int TCheckSettings::*Field;
    int Min, Max;  // a stored or typed value is brought into this range
    int Digits;    // the most characters the field takes
    int Width;     // the field's width on the page
    // The option that takes the number on the command line; nullptr: none.
    const char* Option = nullptr;
    // The text after the field (QT_TRANSLATE_NOOP in the context "CheckSwitches"); nullptr: none.
    const char* Label = nullptr;
};

struct TCheckSwitch {
    // The switch; both nullptr in a row that is a number alone.
    const char* Key = nullptr;
    bool TCheckSettings::*Field = nullptr;
    const char* Option = nullptr;     // sets the switch on; nullptr: the window's only
    const char* OffOption = nullptr;  // sets it off again; nullptr: none
    bool Todays = false;              // on in hrefscout-check's defaults
    // The section's first keys are written whenever the section is; a key that joined it later
    // is written once it is on or already in the file, so that files saved with it off keep
    // their bytes. A new switch is a later one.
    bool Later = true;
    // The box's text and the row's tooltip (QT_TRANSLATE_NOOP in the context "CheckSwitches").
    const char* Caption = nullptr;
    const char* Tooltip = nullptr;
    const TCheckNumber* Number = nullptr;
};

inline constexpr TCheckNumber PerHostLimitNumber{
    "PerHostLimit", &TCheckSettings::PerHostLimit, 0, 99, 2, 49, "--per-host",
    QT_TRANSLATE_NOOP("CheckSwitches", "同じホストへの同時接続数 (0 = 制限なし)")};
inline constexpr TCheckNumber AutoCheckMinutesNumber{
    "AutoCheckMinutes", &TCheckSettings::AutoCheckMinutes, MinAutoCheckMinutes, MaxAutoCheckMinutes, 4, 57, nullptr,
    QT_TRANSLATE_NOOP("CheckSwitches", "分ごと")};

inline constexpr TCheckSwitch CheckSwitches[] = {
    {.Key = "HttpsLinks", .Field = &TCheckSettings::HttpsLinks, .Option = "--https", .Todays = true, .Later = false,
     .Caption = QT_TRANSLATE_NOOP("CheckSwitches", "https:// のリンクもチェックする"),
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches",
                                  "https:// で始まるリンクも一覧に加え、サーバーの証明書を確かめて TLS でチェックします")},
    {.Key = "KeepQuery", .Field = &TCheckSettings::KeepQuery, .Option = "--keep-query", .Todays = true, .Later = false,
     .Caption = QT_TRANSLATE_NOOP("CheckSwitches", "URL の ? 以降も含めて送る"),
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches",
                                  "オフのときは ? 以降を除いた URL を問い合わせます。オンにすると # 以降だけを除きます")},
    {.Key = "GetWhenHeadRefused", .Field = &TCheckSettings::GetWhenHeadRefused, .Option = "--get-when-head-refused",
     .Todays = true, .Later = false, .Caption = QT_TRANSLATE_NOOP("CheckSwitches", "HEAD が拒否されたら GET で確かめる"),
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches",
                                  "HEAD に 405 か 501 が返ったとき、GET でもう一度問い合わせます（本文は読みません）")},
    {.Key = "RetryAfter", .Field = &TCheckSettings::RetryAfter, .Option = "--retry-after", .Todays = true, .Later = false,
     .Caption = QT_TRANSLATE_NOOP("CheckSwitches", "429/503 の Retry-After を待って再試行する"),
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches", "429 か 503 に 60 秒以内の Retry-After が付いていたら、"
                                                   "その間待ってから一度だけ問い合わせ直します")},
    {.Later = false,
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches", "同じホスト（とポート）へ同時に送る問い合わせの上限です。"
                                                   "空きを待つ間も、ほかのホストのチェックは進みます"),
     .Number = &PerHostLimitNumber},
    {.Key = "FastDispatch", .Field = &TCheckSettings::FastDispatch, .Option = "--fast", .Todays = true, .Later = false,
     .Caption = QT_TRANSLATE_NOOP("CheckSwitches", "空いた枠をすぐに埋める"),
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches",
                                  "問い合わせが終わったら、次の 200 ミリ秒を待たずにすぐ次の URL のチェックを始めます")},
    {.Key = "KeepAlive", .Field = &TCheckSettings::KeepAlive, .Option = "--keep-alive", .OffOption = "--no-keep-alive",
     .Todays = true, .Caption = QT_TRANSLATE_NOOP("CheckSwitches", "同じホストへの接続を続けて使う (keep-alive)"),
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches",
                                  "http:// の問い合わせを HTTP/1.1 で送り、同じホストとポートへの次の問い合わせに接続を使い回します"
                                  "（プロキシ経由と https:// を除く）。サーバーが閉じた接続は新しい接続で問い合わせ直します")},
    {.Key = "BrowserHTML", .Field = &TCheckSettings::BrowserHTML, .Option = "--browser-html", .Todays = true,
     .Caption = QT_TRANSLATE_NOOP("CheckSwitches", "ブラウザと同じようにHTMLを読む"),
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches",
                                  "ページやブックマークファイルを HTML5 のパーサーで読み、ブラウザが表示するリンクをすべて抜き出します"
                                  "（引用符の種類や改行、文字参照、<base> と相対リンクも扱います）。"
                                  "Hrefscout の結果ファイルは従来どおり読みます")},
    {.Key = "ContentChange", .Field = &TCheckSettings::ContentChange, .Option = "--content",
     .Caption = QT_TRANSLATE_NOOP("CheckSwitches", "ページの内容の変化も調べる"),
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches",
                                  "GET で本文を読み、タグ・スクリプト・コメントを除いた文章が前回と違えば更新ありとします"
                                  "（ETag が変わったときも）。前回の ETag や日付があれば条件付きで問い合わせます。"
                                  "本文は 8 MiB まで調べます")},
    // Watching belongs to the window: no option.
    {.Key = "AutoCheck", .Field = &TCheckSettings::AutoCheck, .Caption = QT_TRANSLATE_NOOP("CheckSwitches", "自動チェック:"),
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches",
                                  "ウィンドウを開いている間、読み込んだリストを指定の間隔（5 分以上）でチェックし直します。"
                                  "チェックが終わるたびに、Save で選んだ結果ファイルに保存し、"
                                  "ページの更新やリンク切れがあればデスクトップに通知します"),
     .Number = &AutoCheckMinutesNumber},
    {.Key = "ListExtras", .Field = &TCheckSettings::ListExtras,
     .Caption = QT_TRANSLATE_NOOP("CheckSwitches", "一覧の絞り込みと再チェック"),
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches",
                                  "一覧の上に絞り込み（OK以外・更新のみ、タイトルとURLの検索）を出し、複数の行を選べるようにします。"
                                  "ポップアップメニューに「選択した行を再チェック」「OK以外を再チェック」が加わり、"
                                  "メニューキーと Shift+F10 でも開きます。URL の列はウィンドウの余った幅に広がります")},
    // hrefscout-check counts a change only in a known value unless --classic.
    {.Key = "KnownValuesOnly", .Field = &TCheckSettings::ChangesOnlyInKnownValues, .Todays = true,
     .Caption = QT_TRANSLATE_NOOP("CheckSwitches", "初めて分かった値は変更にしない"),
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches",
                                  "前回までサイズや日付が分からなかった行は、今回分かっても「更新」の印を付けません"
                                  "（新しく読み込んだリストの最初のチェックで、すべての行に印が付くことがなくなります）")},
    // hrefscout-check breaks such a link unless --classic.
    {.Key = "EndlessRedirectsBroken", .Field = &TCheckSettings::EndlessRedirectsBroken, .Todays = true,
     .Caption = QT_TRANSLATE_NOOP("CheckSwitches", "終わらない転送はリンク切れにする"),
     .Tooltip = QT_TRANSLATE_NOOP("CheckSwitches",
                                  "転送（リダイレクト）が 10 回を超えても終わらないリンク（転送のループなど）を、"
                                  "最後の転送の「注意」ではなく「リンク切れ」にします")},
};
