/*
 * Picks the links of one kind out of labelled text lines, renders them as plain values, HTML,
 * BBCode or Markdown, and names and writes the export file. The HTML and BBCode makers take bare
 * values such as link_values returns, while the Markdown and clipboard makers read the box lines
 * themselves, since they need the file names or the labels. Labels come from msg at call time, so
 * the lines must carry the labels of the language then in force.
 */
#include "history/link_export.h"

#include <algorithm>

#include "files/safe_file.h"
#include "text/language.h"
#include "text/refusal_texts.h"

QString link_label(LinkKind kind) {
  return kind == LinkKind::download ? msg(Msg::LabelDownload) : msg(Msg::LabelDelete);
}

bool is_link_line(const QString& line, LinkKind kind) {
  const QString label = link_label(kind);
  // Every string contains the empty one, so without the first test an empty label would turn every
  // line into a link line.
  return !label.isEmpty() && line.contains(label, Qt::CaseSensitive);
}

QString link_value(const QString& line, LinkKind kind) {
  QString value = line;
  // The blank is part of what is removed: with label L, "L abc" gives "abc", while a line without
  // a blank after L comes back whole.
  return value.remove(link_label(kind) + u' ', Qt::CaseInsensitive);
}

bool is_link_line_with_link(const QString& line, LinkKind kind) {
  return is_link_line(line, kind) && !is_refusal_text(link_value(line, kind));
}

QStringList link_values(const QStringList& box_lines, LinkKind kind) {
  QStringList values;
  for (const QString& line : box_lines) {
    if (is_link_line_with_link(line, kind)) values << link_value(line, kind);
  }
  return values;
}

QStringList html_links(const QStringList& values) {
  QStringList out;
  for (const QString& v : values) {
    // The anchor is pasted into pages: a quote or "<" in a link must not
    // end the attribute or open a tag.
    const QString escaped = v.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
    out << QStringLiteral("<a href=\"") + escaped +
               QStringLiteral("\" target=\"_blank\" alt=\"\">") + escaped + QStringLiteral("</a>");
  }
  return out;
}

QStringList bbcode_links(const QStringList& values) {
  QStringList out;
  // Taken by value because replace edits the string in place.
  for (QString v : values) {
    // A bracket would end the tag early; in a URL it may stand percent-encoded.
    v.replace(u'[', QStringLiteral("%5B")).replace(u']', QStringLiteral("%5D"));
    out << QStringLiteral("[url]") + v + QStringLiteral("[/url]");
  }
  return out;
}

QString markdown_link_text(const QString& text) {
  // Every character that can open or close markup inside a link's text;
  // CommonMark lets a backslash stand before any ASCII punctuation.
  static const QString special = QStringLiteral("\\`*_[]()<>&|~!#");
  QString out;
  out.reserve(text.size() + 8);
  for (const QChar c : text) {
    // The backslash goes before the character, so a_b becomes a\_b.
    if (special.contains(c)) out += u'\\';
    out += c;
  }
  return out;
}

QString markdown_link_target(const QString& url) {
  QString out;
  out.reserve(url.size() + 8);
  for (const QChar c : url) {
    const char16_t u = c.unicode();
    // Two hex digits, padded with a zero: a blank becomes %20, a tab %09.
    if (u <= 0x20 || u == 0x7f) {
      // A blank or control character would end the target.
      out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    } else if (QStringView(u"\\()<>[]`").contains(c)) {
      // Escaped, not encoded: the link stays the same address once rendered.
      out += u'\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

QStringList markdown_links(const QStringList& box_lines, LinkKind kind) {
  const QString file_label = msg(Msg::LabelFile) + u' ';
  QStringList out;
  // Carries over from a file line to the link lines after it, so a name must stand before its
  // links; one name can serve several.
  QString name;
  for (const QString& line : box_lines) {
    if (is_link_line(line, kind)) {
      const QString value = link_value(line, kind);
      if (is_refusal_text(value)) continue;
      out << u'[' + markdown_link_text(name.isEmpty() ? value : name) + QStringLiteral("](") +
                 markdown_link_target(value) + u')';
    } else if (line.startsWith(file_label)) {
      name = line.mid(file_label.size());
    } else if (!line.isEmpty() && line.count(u'-') == line.size()) {
      // An empty line has as many hyphens as characters, none, so the isEmpty test keeps it from
      // ending a block.
      name.clear();
    }
  }
  return out;
}

QStringList both_kinds_copy(const QStringList& box_lines) {
  QStringList downloads, deletes;
  for (const QString& line : box_lines) {
    if (is_link_line_with_link(line, LinkKind::download)) downloads << line;
    if (is_link_line_with_link(line, LinkKind::remove)) deletes << line;
  }
  // The labels are still in place here, because the loop below finds the lines by them. The "-"
  // stays even when either list is empty.
  QStringList joined = downloads + QStringList{QStringLiteral("-")} + deletes;
  for (LinkKind kind : {LinkKind::download, LinkKind::remove}) {
    const QString label = link_label(kind) + u' ';
    for (QString& line : joined) {
      // With label L, "L abc" becomes a line feed and "abc".
      if (is_link_line(line, kind)) line.replace(label, QStringLiteral("\n"), Qt::CaseInsensitive);
    }
  }
  return joined;
}

QStringList both_kinds_save(const QStringList& box_lines) {
  return link_values(box_lines, LinkKind::download) + QStringList{QStringLiteral("-")} +
         link_values(box_lines, LinkKind::remove);
}

QString export_text(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

QString txt_save_name(const QString& chosen) {
  return chosen.contains(QStringLiteral(".txt"), Qt::CaseSensitive)
             ? chosen
             : chosen + QStringLiteral(".tXt");
}

namespace {

bool has_extension(const QString& chosen) {
  const qsizetype dot = chosen.lastIndexOf(u'.');
#ifdef Q_OS_WIN
  const qsizetype separator =
      std::max({chosen.lastIndexOf(u'/'), chosen.lastIndexOf(u'\\'), chosen.lastIndexOf(u':')});
#else
  const qsizetype separator = chosen.lastIndexOf(u'/');
#endif
  // Without a dot or separator both are -1, so "name" has no extension; in "/a.b/c" the dot at 2
  // lies before the separator at 4 and does not count.
  return dot > separator;
}

}  // namespace

QString typed_save_name(const QString& chosen, const QString& extension) {
  return has_extension(chosen) ? chosen : chosen + extension;
}

QString any_extension_save_name(const QString& chosen) {
  return typed_save_name(chosen, QStringLiteral(".tXt"));
}

QString write_export_file(const QString& file_name, const QString& text) {
  // A folder that allows no new files beside the chosen one gets a direct write.
  return write_file_atomically(file_name, text.toLocal8Bit(), true);
}
