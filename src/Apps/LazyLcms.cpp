// The program's calls into lcms2, forwarded to the library opened on the
// first of them (see LazyForward.h): the colour-management engine makes its
// lcms2 context on its first profile or transform, so only documents with
// ICC-based colour (or images that carry a profile) open it.
#include <atomic>
#include <type_traits>

#include <lcms2.h>

#include "Apps/LazyForward.h"

KZR_LAZY_LIBRARY("liblcms2.so.2")

KZR_FORWARD1(_cmsLCMScolorSpace)
KZR_FORWARD2(cmsBuildGamma)
KZR_FORWARD1(cmsChannelsOf)
KZR_FORWARD1(cmsCloseProfile)
KZR_FORWARD2(cmsCreateContext)
KZR_FORWARD3(cmsCreateGrayProfileTHR)
KZR_FORWARD2(cmsCreateLab2ProfileTHR)
KZR_FORWARD7(cmsCreateTransformTHR)
KZR_FORWARD1(cmsCreateXYZProfileTHR)
KZR_FORWARD1(cmsCreate_sRGBProfileTHR)
KZR_FORWARD0(cmsD50_xyY)
KZR_FORWARD1(cmsDeleteContext)
KZR_FORWARD1(cmsDeleteTransform)
KZR_FORWARD4(cmsDoTransform)
KZR_FORWARD1(cmsFreeToneCurve)
KZR_FORWARD1(cmsGetColorSpace)
KZR_FORWARD1(cmsGetDeviceClass)
KZR_FORWARD1(cmsGetEncodedICCversion)
KZR_FORWARD3(cmsOpenProfileFromMemTHR)
KZR_FORWARD2(cmsSetLogErrorHandlerTHR)
KZR_FORWARD5(cmsStageAllocCLut16bit)
KZR_FORWARD1(cmsStageData)
KZR_FORWARD1(cmsStageFree)
KZR_FORWARD2(cmsXYZ2xyY)
