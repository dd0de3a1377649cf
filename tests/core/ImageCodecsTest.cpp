#include "core/ImageCodecs.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A picture with detail in every channel, so a codec that differs shows.
cv::Mat testPicture()
{
    cv::Mat image(47, 61, CV_8UC3);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 4), uchar(y * 5), uchar((x ^ y) * 3));
    return image;
}

bool same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

} // namespace

// The codecs loaded on first use answer exactly what OpenCV's own functions
// answer: the same bytes written, the same pixels read, for each format the
// program writes.
TEST(ImageCodecs, AnswerAsOpenCvItself)
{
    QTemporaryDir dir;
    const cv::Mat picture = testPicture();
    for (const std::string extension : {".jpg", ".png", ".bmp"}) {
        SCOPED_TRACE(extension);
        std::vector<uchar> ours;
        std::vector<uchar> theirs;
        ASSERT_TRUE(imagecodecs::imencode(extension, picture, ours));
        ASSERT_TRUE(cv::imencode(extension, picture, theirs));
        EXPECT_EQ(ours, theirs);

        const cv::Mat decoded = imagecodecs::imdecode(cv::Mat(1, int(ours.size()), CV_8UC1, ours.data()), cv::IMREAD_COLOR);
        EXPECT_TRUE(same(decoded, cv::imdecode(theirs, cv::IMREAD_COLOR)));

        const std::string path = dir.filePath(QString::fromStdString("p" + extension)).toStdString();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ours.data()), long(ours.size()));
        const cv::Mat read = imagecodecs::imread(path, cv::IMREAD_COLOR);
        EXPECT_TRUE(same(read, cv::imread(path, cv::IMREAD_COLOR)));
        EXPECT_TRUE(same(read, decoded));
    }
}

// What cannot be read or written answers as OpenCV does: an empty picture,
// false for an extension without an encoder.
TEST(ImageCodecs, UnreadableAndUnknownAnswerEmptyAndFalse)
{
    QTemporaryDir dir;
    EXPECT_TRUE(imagecodecs::imread(dir.filePath("missing.png").toStdString(), cv::IMREAD_COLOR).empty());
    std::vector<uchar> garbage{1, 2, 3, 4};
    EXPECT_TRUE(imagecodecs::imdecode(garbage, cv::IMREAD_COLOR).empty());
    std::vector<uchar> bytes;
    bool ours = false;
    bool theirs = false;
    try {
        ours = imagecodecs::imencode(".nosuch", testPicture(), bytes);
    } catch (const cv::Exception&) {
        ours = false;
    }
    try {
        theirs = cv::imencode(".nosuch", testPicture(), bytes);
    } catch (const cv::Exception&) {
        theirs = false;
    }
    EXPECT_FALSE(ours);
    EXPECT_EQ(ours, theirs);
}
