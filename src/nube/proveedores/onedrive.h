// OneDrive (Microsoft Graph): where a remote name lives in the application's folder.
#pragma once

#include <string>
#include <string_view>

namespace zidivur::nube {

// The item path that follows "/v1.0/me/drive/special/approot:/": ruta_en_carpeta with each segment
// percent-encoded byte by byte (letters, digits and "()-._~" stay; upper-case hex). Empty segments stay.
std::string ruta_onedrive(std::string_view nombre);

}  // namespace zidivur::nube
