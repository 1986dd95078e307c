// The service's host settings ([service] site, download, uploadhost) as
// addresses. A value may name its scheme: "https://host:port" is reached over
// TLS, "http://host" or a bare "host:port" (every file written before HTTPS
// was offered) over plain HTTP.
#pragma once

#include <QString>

// "https" or "http": the scheme a host setting names (bare values: "http").
QString service_scheme(const QString& setting);
// The setting without its scheme and without trailing slashes: "host:port".
QString service_authority(const QString& setting);
// scheme + "://" + authority, the start of every address on that host.
QString service_origin(const QString& setting);
// Whether a request to that host travels in the clear.
bool service_is_plain_http(const QString& setting);

// The cafile setting as a path: relative paths lie in `app_dir`; empty stays empty.
QString ca_file_path(const QString& setting, const QString& app_dir);
