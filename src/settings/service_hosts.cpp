/*
 * Splits a host setting into scheme and authority, and resolves the certificate file's path. Both
 * halves rest on one prefix test of the trimmed text, so they always fit together as an origin.
 */
#include "settings/service_hosts.h"

#include <QDir>

namespace {

// The length of a leading "http://" or "https://" (any case), else 0.
qsizetype scheme_prefix(const QString& s, QString* scheme) {
  for (const char* name : {"https", "http"}) {
    // The "://" belongs to the match, so a bare "httpserver:80" counts as having no scheme.
    const QString prefix = QString::fromLatin1(name) + "://";
    if (s.startsWith(prefix, Qt::CaseInsensitive)) {
      if (scheme) *scheme = QString::fromLatin1(name);
      return prefix.size();
    }
  }
  if (scheme) *scheme = QStringLiteral("http");
  return 0;
}

}  // namespace

QString service_scheme(const QString& setting) {
  QString scheme;
  scheme_prefix(setting.trimmed(), &scheme);
  return scheme;
}

QString service_authority(const QString& setting) {
  const QString s = setting.trimmed();
  QString rest = s.mid(scheme_prefix(s, nullptr));
  while (rest.endsWith('/')) rest.chop(1);
  return rest;
}

QString service_origin(const QString& setting) {
  return service_scheme(setting) + "://" + service_authority(setting);
}

bool service_is_plain_http(const QString& setting) { return service_scheme(setting) == "http"; }

QString ca_file_path(const QString& setting, const QString& app_dir) {
  const QString s = setting.trimmed();
  if (s.isEmpty()) return {};
  // Without an app_dir, a relative path stays relative.
  if (QDir::isAbsolutePath(s) || app_dir.isEmpty()) return QDir::cleanPath(s);
  return QDir::cleanPath(QDir(app_dir).filePath(s));
}
