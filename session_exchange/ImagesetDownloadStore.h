#pragma once
#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "server/DtoImages.h"
#include "server/DtoRois.h"
#include "server/DtoRuntime.h"

// Store side of the server downloads: where each downloaded file lands and
// how the server's records become rows of local.db. Runs on any thread.

// The local imageset a download fills, by value.
struct DownloadTarget
{
    int imagesetId = 0;
    int sessionId = 0;
    std::string imagesetKey;
    std::string userKey; // the server's user key of the imageset (remote paths)
};

// Called with the 1-based count of items done and their total.
using StoreProgress = std::function<void(int done, int total)>;

// Server keys travel into file paths: letters, digits, "-" and "_" only.
bool isSafeServerKey(const std::string& key);
// Image extensions: 1 to 5 letters or digits.
bool isSafeExtension(const std::string& extension);
// The server image can be downloaded: a plain file name, a safe key and a
// safe extension.
bool isDownloadableImage(const Http::DtoImageGet& image);

// "<root><user key>/<imageset key>/<image key>.<extension>" with the root
// of the settings' SFTP target path ("/home/data/" by default).
QString remoteImagePath(const DownloadTarget& target, const Http::DtoImageGet& image);
// The imageset's folder ("./sessions/ses_%1%/ist_%2%").
QString localImagesetFolder(const DownloadTarget& target);
// The name under which a file arrives in the imageset folder before it is
// taken in: made from the key, never from the server's file name, so two
// images of one name never share a file.
QString downloadFileName(const std::string& key, const std::string& extension);

// The geometry type and text to store for a WKT of the server: compacted
// ("POLYGON (" and ", " without blanks) and in canonical corner order it is
// "rect" when it is an axis-parallel rectangle, otherwise "poly" with the
// text exactly as received.
std::pair<std::string, std::string> storedGeometry(const std::string& wkt);

// Takes in the downloaded files of the images, in list order, each as a
// row of the imageset with the server's image key; its downloaded file is
// removed afterwards. readAssignType: assign type 2 when the server says
// exactly "2", else 1; otherwise always 1. A file that is missing or no
// picture is skipped with a warning, and so is an image already there; a
// picture that cannot be written (a full disk) ends the taking-in with the
// reason in failure. Answers how many rows were made.
int storeDownloadedImages(const DownloadTarget& target, const std::vector<Http::DtoImageGet>& images,
                          bool readAssignType, const StoreProgress& progress,
                          const std::atomic<bool>* cancel, QString* failure = nullptr);

// Creates the imageset's groups (parent colour "#FF0000"), ROIs, geometries,
// states and links in one transaction. Groups of another imageset are
// skipped; ROIs find their image by key among this imageset's images only.
// predictionGroups: groups become prediction groups and a group without ROIs
// is not made. False, with nothing written, on failure or cancel.
bool storeDownloadedAnnotations(const DownloadTarget& target, const std::vector<Http::DtoRoiGroup>& groups,
                                bool predictionGroups, const StoreProgress& progress,
                                const std::atomic<bool>* cancel);

// One audit image whose file arrived: its reply record and the local file.
struct AuditDownloadedImage
{
    Http::DtoAuditImportImage image;
    QString file;
};

// The audit retrieval's store: the class lists become groups and states,
// each image a row of the train set (same names get "_2", "_3", ...), its
// predictions ROIs with their geometry and state. The files are removed once
// taken in. Answers how many images were added.
int storeAuditImages(int imagesetId, const std::vector<std::vector<std::string>>& classes,
                     const std::vector<AuditDownloadedImage>& images, const StoreProgress& progress,
                     const std::atomic<bool>* cancel);

// The store name of each audit image name in order: the first keeps it, each
// further one gets stem + "_" + n + extension, n counting from 2.
std::vector<std::string> distinctAuditImageNames(const std::vector<std::string>& names);
