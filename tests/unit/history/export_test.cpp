#include "history/link_export.h"
#include "history_test_support.h"
#include "text/refusal_texts.h"

namespace {

class LinkExportTest : public HistoryDirTest {
 protected:
  // The box after two uploads (links_list blocks, English labels).
  QStringList two_uploads() {
    return {
        "File: a.zip", "DownloadLink: http://d/1", "DeleteLink: http://d/x1", QString(94, u'-'),
        "File: b.zip", "DownloadLink: http://d/2", "DeleteLink: http://d/x2", QString(94, u'-')};
  }
};

TEST_F(LinkExportTest, OneKindGivesTheValuesInBoxOrder) {
  EXPECT_EQ(link_values(two_uploads(), LinkKind::download),
            (QStringList{"http://d/1", "http://d/2"}));
  EXPECT_EQ(link_values(two_uploads(), LinkKind::remove),
            (QStringList{"http://d/x1", "http://d/x2"}));
}

TEST_F(LinkExportTest, HtmlAndBbcodeForms) {
  const QStringList values = link_values(two_uploads(), LinkKind::download);
  EXPECT_EQ(export_text(html_links(values)),
            "<a href=\"http://d/1\" target=\"_blank\" alt=\"\">http://d/1</a>\r\n"
            "<a href=\"http://d/2\" target=\"_blank\" alt=\"\">http://d/2</a>\r\n");
  EXPECT_EQ(export_text(bbcode_links(link_values(two_uploads(), LinkKind::remove))),
            "[url]http://d/x1[/url]\r\n[url]http://d/x2[/url]\r\n");
}

TEST_F(LinkExportTest, BothKindsCopyFormPutsALineFeedBeforeEachLink) {
  EXPECT_EQ(export_text(both_kinds_copy(two_uploads())),
            "\nhttp://d/1\r\n\nhttp://d/2\r\n-\r\n\nhttp://d/x1\r\n\nhttp://d/x2\r\n");
}

TEST_F(LinkExportTest, BothKindsSaveFormHasNoLineFeeds) {
  EXPECT_EQ(export_text(both_kinds_save(two_uploads())),
            "http://d/1\r\nhttp://d/2\r\n-\r\nhttp://d/x1\r\nhttp://d/x2\r\n");
}

// A file the service refused leaves a block with the two error texts where
// its links go; no export takes them for links.
TEST_F(LinkExportTest, ARefusedFilesErrorTextsAreLeftOutOfEveryExport) {
  const QStringList uploads = two_uploads();
  const QStringList box = uploads.mid(0, 4) +
                          QStringList{"File: c.exe", "DownloadLink: " + forbidden_download_shown(),
                                      "DeleteLink: " + forbidden_delete_text, QString(94, u'-')} +
                          uploads.mid(4);
  EXPECT_EQ(link_values(box, LinkKind::download), (QStringList{"http://d/1", "http://d/2"}));
  EXPECT_EQ(link_values(box, LinkKind::remove), (QStringList{"http://d/x1", "http://d/x2"}));
  EXPECT_EQ(export_text(both_kinds_copy(box)), export_text(both_kinds_copy(two_uploads())));
  EXPECT_EQ(export_text(both_kinds_save(box)), export_text(both_kinds_save(two_uploads())));
  for (const LinkKind kind : {LinkKind::download, LinkKind::remove})
    EXPECT_EQ(markdown_links(box, kind), markdown_links(two_uploads(), kind));
}

TEST_F(LinkExportTest, GermanBlockUnderEnglishGivesNoDeleteLinks) {
  apply_german_texts();
  const QStringList german = {"Datei: a.zip", "DownloadLink: http://d/1", "LöschLink: http://d/x1",
                              QString(94, u'-')};
  EXPECT_EQ(link_values(german, LinkKind::remove), QStringList{"http://d/x1"});
  apply_english_texts();
  EXPECT_EQ(link_values(german, LinkKind::download), QStringList{"http://d/1"});
  EXPECT_TRUE(link_values(german, LinkKind::remove).isEmpty());
  EXPECT_EQ(export_text(both_kinds_save(german)), "http://d/1\r\n-\r\n");
  // And the other way round.
  apply_german_texts();
  EXPECT_TRUE(link_values(two_uploads(), LinkKind::remove).isEmpty());
  EXPECT_EQ(link_values(two_uploads(), LinkKind::download).size(), 2);
}

TEST_F(LinkExportTest, LinkLinesAndValues) {
  // Label match is case-sensitive; removing "label " ignores case.
  EXPECT_FALSE(is_link_line("downloadlink: http://d", LinkKind::download));
  EXPECT_EQ(link_value("DownloadLink: http://d/1 downloadLINK: x", LinkKind::download),
            "http://d/1 x");
  // A label without the blank stays; trailing text stays; an empty value is a line.
  EXPECT_EQ(link_values({"DownloadLink:http://d", "x DownloadLink: http://d  ", "DownloadLink: "},
                        LinkKind::download),
            (QStringList{"DownloadLink:http://d", "x http://d  ", ""}));
  // A line with both labels counts for both kinds.
  const QStringList both = {"DownloadLink: a DeleteLink: b"};
  EXPECT_EQ(link_values(both, LinkKind::download), QStringList{"a DeleteLink: b"});
  EXPECT_EQ(link_values(both, LinkKind::remove), QStringList{"DownloadLink: a b"});
}

TEST_F(LinkExportTest, EmptyBoxGivesEmptyText) {
  EXPECT_EQ(export_text(link_values({}, LinkKind::download)), QString());
  EXPECT_EQ(export_text(html_links(link_values({"File: a"}, LinkKind::remove))), QString());
}

// Links are pasted into forums and pages: whatever a link holds, the HTML
// form stays one anchor with the link as its target and text, and the
// BBCode form one [url] tag.
TEST_F(LinkExportTest, HostileLinksCannotBreakOutOfTheirTags) {
  const struct {
    QString value, html_value, bbcode;
  } cases[] = {
      {"http://x/a\"onmouseover=\"alert(1)", "http://x/a&quot;onmouseover=&quot;alert(1)",
       "[url]http://x/a\"onmouseover=\"alert(1)[/url]"},
      {"http://x/<script>alert(1)</script>", "http://x/&lt;script&gt;alert(1)&lt;/script&gt;",
       "[url]http://x/<script>alert(1)</script>[/url]"},
      {"http://x/?a=1&b='2'", "http://x/?a=1&amp;b=&#39;2&#39;", "[url]http://x/?a=1&b='2'[/url]"},
      {"http://x/[/url][url=http://evil]y", "http://x/[/url][url=http://evil]y",
       "[url]http://x/%5B/url%5D%5Burl=http://evil%5Dy[/url]"},
      {"http://x/&amp;", "http://x/&amp;amp;", "[url]http://x/&amp;[/url]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    EXPECT_EQ(html_links({c.value}),
              QStringList{"<a href=\"" + c.html_value + "\" target=\"_blank\" alt=\"\">" +
                          c.html_value + "</a>"});
    EXPECT_EQ(bbcode_links({c.value}), QStringList{c.bbcode});
  }
}

// The Markdown form names each link after the file of its block; whatever
// the name or the link holds, the line stays one link whose text and
// target read back as the name and the link.
TEST_F(LinkExportTest, MarkdownNamesEachLinkAfterItsFile) {
  EXPECT_EQ(export_text(markdown_links(two_uploads(), LinkKind::download)),
            "[a.zip](http://d/1)\r\n[b.zip](http://d/2)\r\n");
  // A history block carries more lines between name and links; a block
  // without a name line is named by its link, not by the block before.
  const QStringList box = {"File: c.zip",
                           "File-Size: 1.00 MB",
                           "Uploaded: 1.1.2020",
                           "DownloadLink: http://d/3",
                           "DeleteLink: http://d/x3",
                           QString(94, u'-'),
                           "DeleteLink: http://d/x4"};
  EXPECT_EQ(markdown_links(box, LinkKind::remove),
            (QStringList{"[c.zip](http://d/x3)", "[http://d/x4](http://d/x4)"}));
  // The labels of the language in force, as for every other form.
  apply_german_texts();
  EXPECT_EQ(markdown_links({"Datei: d.zip", "LöschLink: http://d/x5"}, LinkKind::remove),
            QStringList{"[d.zip](http://d/x5)"});
}

TEST_F(LinkExportTest, MarkdownEscapesNamesAndLinks) {
  const struct {
    QString name, link, line;
  } cases[] = {
      {"a](http://evil)[b", "http://d/1", "[a\\]\\(http://evil\\)\\[b](http://d/1)"},
      {"`code` *x* _y_.zip", "http://d/2", "[\\`code\\` \\*x\\* \\_y\\_.zip](http://d/2)"},
      {"back\\slash<b>&amp;", "http://d/3", "[back\\\\slash\\<b\\>\\&amp;](http://d/3)"},
      {"p.zip", "http://d/a)(b", "[p.zip](http://d/a\\)\\(b)"},
      {"q.zip", "http://d/a b`c", "[q.zip](http://d/a%20b\\`c)"},
      {"r.zip", "http://d/<x>[y]", "[r.zip](http://d/\\<x\\>\\[y\\])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString() + " " + c.link.toStdString());
    EXPECT_EQ(markdown_links({"File: " + c.name, "DownloadLink: " + c.link}, LinkKind::download),
              QStringList{c.line});
  }
}

struct NameCase {
  QString chosen, txt_rule, any_extension_rule;
};

TEST(SaveNames, FollowTheirRules) {
  const NameCase cases[] = {
      {"links", "links.tXt", "links.tXt"},
      {"links.TXT", "links.TXT.tXt", "links.TXT"},
      {"links.txt", "links.txt", "links.txt"},
      {"links.log", "links.log.tXt", "links.log"},
      {"links.", "links..tXt", "links."},
      {"/tmp/a.txt.d/links", "/tmp/a.txt.d/links", "/tmp/a.txt.d/links.tXt"},
      {"/tmp/v1.2/links", "/tmp/v1.2/links.tXt", "/tmp/v1.2/links.tXt"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.chosen.toStdString());
    EXPECT_EQ(txt_save_name(c.chosen), c.txt_rule);
    EXPECT_EQ(any_extension_save_name(c.chosen), c.any_extension_rule);
  }
}

TEST_F(LinkExportTest, WriteExportFileReplacesAnOldFile) {
  const QString name = dir.path() + "/links.tXt";
  put_file(name, "old old old old old\r\n");
  EXPECT_EQ(write_export_file(name, "a\r\n"), QString());
  EXPECT_EQ(file_bytes(name), QByteArray("a\r\n"));
  EXPECT_EQ(write_export_file(name, ""), QString());
  EXPECT_EQ(file_bytes(name), QByteArray());
  EXPECT_NE(write_export_file(dir.path() + "/no/such/folder/x.txt", "a"), QString());
}

}  // namespace
