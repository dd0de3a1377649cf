#pragma once
#include <cstdint>
#include <string>

// Built-in secrets, overridable per installation through the environment.
// Their values are never logged or shown.
//   OXEL_CIPHER_KEY     64-bit key of the credential cipher (decimal or 0x-hex)
//   OXEL_SFTP_USER      default SFTP user of a new settings.json
//   OXEL_SFTP_PASSWORD  default SFTP password of a new settings.json
std::uint64_t credentialCipherKey();
std::string defaultSftpUser();
std::string defaultSftpPassword();
