#include "Sitemap.h"

#include <QXmlStreamReader>

#include <zlib.h>

std::string Gunzip(std::string_view bytes, size_t maxBytes) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw ESitemap("gzip: cannot start unpacking");
    std::string out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    char buffer[64 * 1024];
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            throw ESitemap(status == Z_BUF_ERROR ? "gzip: the data ends early" : "gzip: the data is damaged");
        }
        out.append(buffer, sizeof buffer - stream.avail_out);
        if (out.size() > maxBytes) {
            inflateEnd(&stream);
            throw ESitemap("gzip: more than " + std::to_string(maxBytes) + " bytes unpacked");
        }
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            throw ESitemap("gzip: the data ends early");
        }
    }
    inflateEnd(&stream);
    return out;
}

TSitemap ReadSitemap(std::string_view bytes, size_t maxBytes) {
    std::string unpacked;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[1]) == 0x8B) {
        unpacked = Gunzip(bytes, maxBytes);
        bytes = unpacked;
    }
    if (bytes.size() > maxBytes) throw ESitemap("more than " + std::to_string(maxBytes) + " bytes");
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    TSitemap sitemap;
    bool rootSeen = false;
    // The <loc> that counts is the child of an entry (<url> or <sitemap>) of the root.
    int depth = 0;
    bool inEntry = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = xml.name();
            if (depth == 1) {
                rootSeen = true;
                if (name == u"sitemapindex") sitemap.Index = true;
                else if (name != u"urlset") throw ESitemap("not a sitemap: its root is <" + name.toString().toStdString() + ">");
            } else if (depth == 2) {
                inEntry = name == (sitemap.Index ? u"sitemap" : u"url");
            } else if (depth == 3 && inEntry && name == u"loc") {
                const QString loc = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                --depth;
                if (!loc.isEmpty()) sitemap.Locations.push_back(loc.toStdString());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (xml.hasError())
        throw ESitemap("not well-formed XML at line " + std::to_string(xml.lineNumber()) + ": " + xml.errorString().toStdString());
    if (!rootSeen) throw ESitemap("not a sitemap: no element");
    return sitemap;
}
