// The links box's export: picking the download or delete links out of its
// labelled lines and turning them into plain lines, HTML anchors or BBCode.
// The labels are those of the language in force when the export runs.
#pragma once

#include <QString>
#include <QStringList>

enum class LinkKind { download, remove };

// Msg::LabelDownload or Msg::LabelDelete.
QString link_label(LinkKind kind);

// A line holding the kind's label anywhere (letter case counts).
bool is_link_line(const QString& line, LinkKind kind);

// The line without any "label " (letter case ignored); everything else stays.
QString link_value(const QString& line, LinkKind kind);

// A line of the kind whose value is no refusal text (is_refusal_text): the
// block of a file the service refused holds those where its links go, and
// the exports below leave such lines out.
bool is_link_line_with_link(const QString& line, LinkKind kind);

// The values of the kind's link lines, refusal texts left out, in box order.
QStringList link_values(const QStringList& box_lines, LinkKind kind);

// <a href="V" target="_blank" alt="">V</a> for every value, V escaped for
// HTML (& < > " and ' as character references).
QStringList html_links(const QStringList& values);
// [url]V[/url] for every value, with "[" and "]" in V percent-encoded.
QStringList bbcode_links(const QStringList& values);
// [name](link) for every link line of the kind (refusal texts left out), in box order. The name is
// the value of the "File:" line of the link's block (the link itself when
// its block has none); a line of hyphens ends a block. Name and link are
// escaped so that brackets, parentheses, backticks or blanks in either
// cannot end the link early or start other markup.
QStringList markdown_links(const QStringList& box_lines, LinkKind kind);
QString markdown_link_text(const QString& text);
QString markdown_link_target(const QString& url);

// Both kinds for the clipboard: the download lines, "-", the delete lines,
// each "label " replaced by a line feed (so each link follows a line feed).
QStringList both_kinds_copy(const QStringList& box_lines);
// Both kinds for a file: download values, "-", delete values.
QStringList both_kinds_save(const QStringList& box_lines);

// Every line followed by CR LF; empty for no lines.
QString export_text(const QStringList& lines);

// The file name for "Save all", "All Downloadlinks" and "All Removelinks":
// the chosen name when it contains ".txt" (letter case counts), else the
// name with ".tXt" added.
QString txt_save_name(const QString& chosen);
// The file name for both kinds: the chosen name when it has an extension
// (a "." after the last folder separator, a trailing "." included), else the
// name with ".tXt" added.
QString any_extension_save_name(const QString& chosen);

// The file name for the HTML, BBCode and Markdown forms: the chosen name when
// it has an extension (as above), else the name with `extension` added
// (".html", ".bbcode.txt", ".md").
QString typed_save_name(const QString& chosen, const QString& extension);

// Writes `text` in the system's code page, replacing any file of that name.
// Returns an error text, empty on success.
QString write_export_file(const QString& file_name, const QString& text);
