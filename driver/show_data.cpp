/*
 * Defines the static storage that the driver's start-up and frame loop share.
 */
#include "driver/show_driver.h"

ShowSettings showSettings = {1, 1};

uint32_t showFrame[kFramePixels];
float showSpectrum[kSpectrumBins];
GreyPicture showPictures[kPictureCount];
