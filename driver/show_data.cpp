// What the run keeps until the process ends, with static storage (see
// show_driver.h): the settings, the frame, the spectrum and the pictures.
#include "driver/show_driver.h"

ShowSettings showSettings = {1, 1};

uint32_t showFrame[kFramePixels];
float showSpectrum[kSpectrumBins];
GreyPicture showPictures[kPictureCount];
