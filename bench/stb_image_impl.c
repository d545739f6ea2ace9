// stb_image's implementation, as a program that uses it would compile it.
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
