#pragma once
#include <opencv2/core.hpp>

#include <string>
#include <vector>

// cv::imread, cv::imdecode and cv::imencode, from OpenCV's codec library
// loaded on the first call: it brings some hundred and fifty libraries with
// it (GDAL and what that uses), whose loading would otherwise hold every
// start of the program. Any thread. When the library cannot be loaded, the
// readers answer an empty Mat and the encoder false, after one line on
// standard error; errors of OpenCV itself reach the caller as they would.
namespace imagecodecs {

cv::Mat imread(const std::string& path, int flags);
cv::Mat imdecode(cv::InputArray bytes, int flags);
bool imencode(const std::string& extension, cv::InputArray image, std::vector<uchar>& bytes,
              const std::vector<int>& params = std::vector<int>());

} // namespace imagecodecs
