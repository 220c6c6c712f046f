<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ChangeNotice</name>
    <message>
        <source>更新 %1件</source>
        <translation>%1 changed</translation>
    </message>
    <message>
        <source>リンク切れ %1件</source>
        <translation>%1 broken</translation>
    </message>
    <message>
        <source>ほか %1件</source>
        <translation>and %1 more</translation>
    </message>
</context>
<context>
    <name>CheckSwitches</name>
    <message>
        <source>同じホストへの同時接続数 (0 = 制限なし)</source>
        <translation>Connections to one host at once (0 = no limit)</translation>
    </message>
    <message>
        <source>分ごと</source>
        <translation>minutes</translation>
    </message>
    <message>
        <source>https:// のリンクもチェックする</source>
        <translation>Check https:// links too</translation>
    </message>
    <message>
        <source>https:// で始まるリンクも一覧に加え、サーバーの証明書を確かめて TLS でチェックします</source>
        <translation>Adds links that begin with https:// to the list too and checks them over TLS, verifying the server&apos;s certificate</translation>
    </message>
    <message>
        <source>URL の ? 以降も含めて送る</source>
        <translation>Send the URL with its query (from ?)</translation>
    </message>
    <message>
        <source>オフのときは ? 以降を除いた URL を問い合わせます。オンにすると # 以降だけを除きます</source>
        <translation>When off, the URL is requested without the part from ?. When on, only the part from # is left out</translation>
    </message>
    <message>
        <source>HEAD が拒否されたら GET で確かめる</source>
        <translation>Check with GET when HEAD is refused</translation>
    </message>
    <message>
        <source>HEAD に 405 か 501 が返ったとき、GET でもう一度問い合わせます（本文は読みません）</source>
        <translation>When HEAD is answered with 405 or 501, asks again with GET (the body is not read)</translation>
    </message>
    <message>
        <source>429/503 の Retry-After を待って再試行する</source>
        <translation>Wait for Retry-After on 429/503 and try again</translation>
    </message>
    <message>
        <source>429 か 503 に 60 秒以内の Retry-After が付いていたら、その間待ってから一度だけ問い合わせ直します</source>
        <translation>When 429 or 503 comes with a Retry-After of at most 60 seconds, waits that long and asks once more</translation>
    </message>
    <message>
        <source>同じホスト（とポート）へ同時に送る問い合わせの上限です。空きを待つ間も、ほかのホストのチェックは進みます</source>
        <translation>The most requests sent to one host (and port) at the same time. While they wait for a free slot, other hosts are still checked</translation>
    </message>
    <message>
        <source>空いた枠をすぐに埋める</source>
        <translation>Fill a free slot at once</translation>
    </message>
    <message>
        <source>問い合わせが終わったら、次の 200 ミリ秒を待たずにすぐ次の URL のチェックを始めます</source>
        <translation>When a request ends, the next URL is checked at once instead of at the next 200 ms tick</translation>
    </message>
    <message>
        <source>同じホストへの接続を続けて使う (keep-alive)</source>
        <translation>Reuse connections to the same host (keep-alive)</translation>
    </message>
    <message>
        <source>http:// の問い合わせを HTTP/1.1 で送り、同じホストとポートへの次の問い合わせに接続を使い回します（プロキシ経由と https:// を除く）。サーバーが閉じた接続は新しい接続で問い合わせ直します</source>
        <translation>Sends http:// requests as HTTP/1.1 and reuses the connection for the next request to the same host and port (not through a proxy, not for https://). When the server has closed a connection, the request is sent again on a new one</translation>
    </message>
    <message>
        <source>ブラウザと同じようにHTMLを読む</source>
        <translation>Read HTML as a browser does</translation>
    </message>
    <message>
        <source>ページやブックマークファイルを HTML5 のパーサーで読み、ブラウザが表示するリンクをすべて抜き出します（引用符の種類や改行、文字参照、&lt;base&gt; と相対リンクも扱います）。Hrefscout の結果ファイルは従来どおり読みます</source>
        <translation>Reads pages and bookmark files with an HTML5 parser and extracts every link a browser shows (any quotes, line breaks, character references, &lt;base&gt; and relative links). Hrefscout&apos;s result files are read as before</translation>
    </message>
    <message>
        <source>ページの内容の変化も調べる</source>
        <translation>Detect changes of the page&apos;s content too</translation>
    </message>
    <message>
        <source>GET で本文を読み、タグ・スクリプト・コメントを除いた文章が前回と違えば更新ありとします（ETag が変わったときも）。前回の ETag や日付があれば条件付きで問い合わせます。本文は 8 MiB まで調べます</source>
        <translation>Reads the body with GET and marks the page as changed when its text without tags, scripts and comments differs from last time (or its ETag changed). With an earlier ETag or date the request is conditional. Up to 8 MiB of the body are compared</translation>
    </message>
    <message>
        <source>自動チェック:</source>
        <translation>Check automatically every</translation>
    </message>
    <message>
        <source>ウィンドウを開いている間、読み込んだリストを指定の間隔（5 分以上）でチェックし直します。チェックが終わるたびに、Save で選んだ結果ファイルに保存し、ページの更新やリンク切れがあればデスクトップに通知します</source>
        <translation>While the window is open, checks the loaded list again at this interval (5 minutes or more). After each check the results are saved to the result file chosen with Save, and changed pages or broken links are shown in a desktop notification</translation>
    </message>
    <message>
        <source>一覧の絞り込みと再チェック</source>
        <translation>List filter and re-checks</translation>
    </message>
    <message>
        <source>一覧の上に絞り込み（OK以外・更新のみ、タイトルとURLの検索）を出し、複数の行を選べるようにします。ポップアップメニューに「選択した行を再チェック」「OK以外を再チェック」が加わり、メニューキーと Shift+F10 でも開きます。URL の列はウィンドウの余った幅に広がります</source>
        <translation>Shows a filter above the list (not OK, changed only, a search over titles and URLs) and lets several rows be selected. The pop-up menu gets &quot;Re-check selected rows&quot; and &quot;Re-check rows not OK&quot; and also opens with the Menu key and Shift+F10. The URL column takes the width the window has to spare</translation>
    </message>
    <message>
        <source>初めて分かった値は変更にしない</source>
        <translation>Values known for the first time are no change</translation>
    </message>
    <message>
        <source>前回までサイズや日付が分からなかった行は、今回分かっても「更新」の印を付けません（新しく読み込んだリストの最初のチェックで、すべての行に印が付くことがなくなります）</source>
        <translation>A row whose size or date was unknown before is not marked changed when it becomes known (so the first check of a newly opened list does not mark every row)</translation>
    </message>
    <message>
        <source>終わらない転送はリンク切れにする</source>
        <translation>A redirect that never ends is a broken link</translation>
    </message>
    <message>
        <source>転送（リダイレクト）が 10 回を超えても終わらないリンク（転送のループなど）を、最後の転送の「注意」ではなく「リンク切れ」にします</source>
        <translation>A link whose redirects go on past 10 (a redirect loop, for one) is a broken link, not a warning from its last redirect</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>情報</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>
このファイルは読み取り専用です。
別のファイル名を指定してください。</source>
        <translation>
This file is read-only.
Please give another file name.</translation>
    </message>
</context>
<context>
    <name>ReadErrorBoxes</name>
    <message>
        <source>ファイルをオープンできません<byte value="xd"/>
</source>
        <translation>Cannot open the file<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>メモリーを確保できません</source>
        <translation>Not enough memory</translation>
    </message>
</context>
<context>
    <name>RunSummary</name>
    <message>
        <source>https %1件（チェック方法で有効にできます）</source>
        <translation>https %1 (can be turned on under Checking)</translation>
    </message>
    <message>
        <source>%1 %2件</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>相対リンク %1件</source>
        <translation>relative %1</translation>
    </message>
    <message>
        <source>対象外: %1</source>
        <translation>Skipped: %1</translation>
    </message>
    <message>
        <source>正常 %1</source>
        <translation>OK %1</translation>
    </message>
    <message>
        <source>注意 %1</source>
        <translation>Warning %1</translation>
    </message>
    <message>
        <source>リンク切れ %1</source>
        <translation>Broken %1</translation>
    </message>
    <message>
        <source>更新 %1</source>
        <translation>Changed %1</translation>
    </message>
    <message>
        <source>未チェック %1</source>
        <translation>Not checked %1</translation>
    </message>
</context>
<context>
    <name>TBookmarkSaveForm</name>
    <message>
        <source>ブックマーク（フォルダを保持）</source>
        <translation>Bookmarks (folders kept)</translation>
    </message>
    <message>
        <source>ブラウザーに読み込めるブックマークファイルを、元のフォルダのまま書き出します。</source>
        <translation>Writes a bookmark file that browsers can import, with the source&apos;s own folders.</translation>
    </message>
    <message>
        <source>リンク切れを書き出さない（オフ：「リンク切れ」フォルダに移す）</source>
        <translation>Leave broken links out (off: move them into the folder “Broken links”)</translation>
    </message>
    <message>
        <source>移転先に更新</source>
        <translation>Update moved links to their new address</translation>
    </message>
    <message>
        <source>恒久的に移転したリンク（301、308）を移転先のURLで書き出す</source>
        <translation>Write links that moved permanently (301, 308) with the URL they moved to</translation>
    </message>
</context>
<context>
    <name>TBookmarkSource</name>
    <message>
        <source>ファイルを開く...</source>
        <translation>Open a file...</translation>
    </message>
    <message>
        <source>リンク切れ</source>
        <translation>Broken links</translation>
    </message>
</context>
<context>
    <name>TChangesForm</name>
    <message>
        <source>変更点</source>
        <translation>Changes</translation>
    </message>
    <message>
        <source>比べられる二つの版がまだありません（「ページの内容の変化も調べる」をオンにしてチェックすると記録されます）</source>
        <translation>There are no two versions to compare yet (they are recorded when pages are checked with content change detection on)</translation>
    </message>
    <message>
        <source>追加 %1 行、削除 %2 行</source>
        <translation>%1 lines added, %2 lines removed</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>このURLをコピー</source>
        <translation>Copy this URL</translation>
    </message>
    <message>
        <source>ファイルからリンクを抜き出す</source>
        <translation>Extract links from a file</translation>
    </message>
    <message>
        <source>HTML Documents|*.HTML; *.HTM|WWWCアイテムリスト形式|*.WLS|Markdown|*.md;*.markdown;*.mkd;*.mdx</source>
        <translation>HTML Documents|*.HTML; *.HTM|WWWC item list|*.WLS|Markdown|*.md;*.markdown;*.mkd;*.mdx</translation>
    </message>
    <message>
        <source>結果をHTMLファイルとして保存</source>
        <translation>Save the results as an HTML file</translation>
    </message>
    <message>
        <source>チェック開始</source>
        <translation>Start checking</translation>
    </message>
    <message>
        <source>HTMLファイルからリンクを抜き出す</source>
        <translation>Extract links from an HTML file</translation>
    </message>
    <message>
        <source>結果をブラウザーで見る</source>
        <translation>View the results in the browser</translation>
    </message>
    <message>
        <source>いろいろ設定する</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Hrefscoutについて</source>
        <translation>About Hrefscout</translation>
    </message>
    <message>
        <source>進行状況</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>(更新)</source>
        <translation>(modified)</translation>
    </message>
    <message>
        <source>チェックするURLがありません</source>
        <translation>There are no URLs to check</translation>
    </message>
    <message>
        <source>チェック中</source>
        <translation>Checking</translation>
    </message>
    <message>
        <source>ファイルは一度に１つしかオープンできません</source>
        <translation>Only one file can be opened at a time</translation>
    </message>
    <message>
        <source>ファイルの読み方が変わりました。%1 を新しい読み方で読み直しますか？</source>
        <translation>The way files are read has changed. Read %1 again the new way?</translation>
    </message>
    <message>
        <source>
保存していないチェックの結果は失われます。</source>
        <translation>
The unsaved results of the check will be lost.</translation>
    </message>
    <message>
        <source>履歴...</source>
        <translation>History...</translation>
    </message>
    <message>
        <source>変更点を見る...</source>
        <translation>View changes...</translation>
    </message>
    <message>
        <source>チェックを中止</source>
        <translation>Stop checking</translation>
    </message>
    <message>
        <source>リンクの一覧</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>ファイルから抜き出したリンクと、そのチェックの結果</source>
        <translation>The links read from the source and what their check found</translation>
    </message>
    <message>
        <source>チェックの集計</source>
        <translation>Check summary</translation>
    </message>
    <message>
        <source>読み込みで飛ばしたリンク、チェックの進み具合と結果の数</source>
        <translation>Links the reading skipped, the check&apos;s progress and the counts of its results</translation>
    </message>
    <message>
        <source>ステータスバー</source>
        <translation>Status bar</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>いま行っていることと、その結果</source>
        <translation>What the program is doing now, and how it ended</translation>
    </message>
    <message>
        <source>bookmark HTML形式|*.html;*.htm|WWWCアイテムリスト形式|*.WLS|Hrefscout HTML形式|*.html;*.htm|CSV形式|*.txt|ブックマーク（フォルダを保持）|*.html;*.htm</source>
        <translation>Bookmark HTML|*.html;*.htm|WWWC item list|*.WLS|Hrefscout HTML|*.html;*.htm|CSV|*.txt|Bookmarks (folders kept)|*.html;*.htm</translation>
    </message>
    <message>
        <source>チェックまたは読み込みの進み具合</source>
        <translation>How far the check or the reading has come</translation>
    </message>
    <message>
        <source>いま行っていることと、チェックの集計</source>
        <translation>What the program is doing now, and the check summary</translation>
    </message>
</context>
<context>
    <name>THistoryForm</name>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>注意</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>リンク切れ</source>
        <translation>Broken</translation>
    </message>
    <message>
        <source>未チェック</source>
        <translation>Not checked</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>日時</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>履歴</source>
        <translation>History</translation>
    </message>
    <message>
        <source>状態</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>変化</source>
        <translation>Changed</translation>
    </message>
    <message>
        <source>チェックの履歴</source>
        <translation>Check history</translation>
    </message>
    <message>
        <source>まだチェックしていません</source>
        <translation>Not checked yet</translation>
    </message>
</context>
<context>
    <name>TListExtras</name>
    <message>
        <source>すべて</source>
        <translation>All</translation>
    </message>
    <message>
        <source>OK以外</source>
        <translation>Not OK</translation>
    </message>
    <message>
        <source>更新のみ</source>
        <translation>Changed</translation>
    </message>
    <message>
        <source>一覧に表示する行</source>
        <translation>The rows the list shows</translation>
    </message>
    <message>
        <source>表示する行</source>
        <translation>Rows shown</translation>
    </message>
    <message>
        <source>検索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>選択した行を再チェック</source>
        <translation>Re-check selected rows</translation>
    </message>
    <message>
        <source>OK以外を再チェック</source>
        <translation>Re-check rows not OK</translation>
    </message>
    <message>
        <source>タイトル、URL、フォルダを検索</source>
        <translation>Search titles, URLs and folders</translation>
    </message>
</context>
<context>
    <name>TURLListModel</name>
    <message>
        <source>タイトル</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>サイズ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>更新日時</source>
        <translation>Last modified</translation>
    </message>
    <message>
        <source>未チェック</source>
        <translation>Not checked</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>注意</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>リンク切れ</source>
        <translation>Broken</translation>
    </message>
    <message>
        <source>チェック中</source>
        <translation>Checking</translation>
    </message>
    <message>
        <source>, 更新</source>
        <translation>, Changed</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>フォルダ</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>移転先</source>
        <translation>Redirected to</translation>
    </message>
    <message>
        <source>移転先: %1</source>
        <translation>Redirected to: %1</translation>
    </message>
</context>
<context>
    <name>TWatch</name>
    <message>
        <source>%1 に保存できません: %2</source>
        <translation>Cannot save to %1: %2</translation>
    </message>
    <message>
        <source>表示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>デスクトップに通知できません: %1</source>
        <translation>Cannot notify the desktop: %1</translation>
    </message>
</context>
<context>
    <name>TconfigForm</name>
    <message>
        <source>%1 に書き込めません</source>
        <translation>Cannot write to %1</translation>
    </message>
    <message>
        <source>Hrefscout 設定</source>
        <translation>Hrefscout Settings</translation>
    </message>
    <message>
        <source>EXEファイル(*.exe)|*.exe|すべてのファイル(*)|*</source>
        <translation>EXE files (*.exe)|*.exe|All files (*)|*</translation>
    </message>
    <message>
        <source>Proxyの設定</source>
        <translation>Proxy settings</translation>
    </message>
    <message>
        <source>Proxyを使う</source>
        <translation>Use a proxy</translation>
    </message>
    <message>
        <source>サーバー名 :</source>
        <translation>Server name:</translation>
    </message>
    <message>
        <source>ポート :</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Proxyのキャッシュを使わない</source>
        <translation>Bypass the proxy&apos;s cache</translation>
    </message>
    <message>
        <source>ユーザー認証</source>
        <translation>Authentication</translation>
    </message>
    <message>
        <source>Proxyサーバーにユーザー認証が必要</source>
        <translation>The proxy needs authentication</translation>
    </message>
    <message>
        <source>ユーザー名 :</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>パスワード :</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>外部アプリケーション</source>
        <translation>Applications</translation>
    </message>
    <message>
        <source>使用するエディタ</source>
        <translation>Editor</translation>
    </message>
    <message>
        <source>コマンドラインオプション</source>
        <translation>Command line options</translation>
    </message>
    <message>
        <source>コマンドラインオプションは、以下のように展開されます</source>
        <translation>The command line options are expanded as follows:</translation>
    </message>
    <message>
        <source>%N  →  行番号</source>
        <translation>%N  →  line number</translation>
    </message>
    <message>
        <source>%F  →  ファイル名</source>
        <translation>%F  →  file name</translation>
    </message>
    <message>
        <source>例えば秀丸の場合、コマンドラインオプションを</source>
        <translation>For example, for Hidemaru enter the command line options</translation>
    </message>
    <message>
        <source>としてください。</source>
        <translation>as shown above.</translation>
    </message>
    <message>
        <source>その他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>URLを開くときDDEを使う</source>
        <translation>Open URLs through DDE</translation>
    </message>
    <message>
        <source>同時に、</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>個のURLのチェックを行う（最大99）</source>
        <translation>URLs at once (at most 99)</translation>
    </message>
    <message>
        <source>チェック方法</source>
        <translation>Checking</translation>
    </message>
</context>
<context>
    <name>UFindURLs</name>
    <message>
        <source>%1からリンクを抜き出しています</source>
        <translation>Extracting links from %1</translation>
    </message>
    <message>
        <source>%1個の外部リンクを抜き出しました</source>
        <translation>Extracted %1 external links</translation>
    </message>
    <message>
        <source>ファイル形式が(たぶん)不正です</source>
        <translation>The file format is (probably) invalid</translation>
    </message>
    <message>
        <source>不正なファイル形式です</source>
        <translation>Invalid file format</translation>
    </message>
</context>
<context>
    <name>openbrowser3</name>
    <message>
        <source>既定のブラウザがHrefscout自身になっているため開けません。デスクトップの設定で既定のブラウザを選んでください</source>
        <translation>Cannot open it: the default browser is Hrefscout itself. Please choose a default browser in the desktop settings</translation>
    </message>
</context>
</TS>
