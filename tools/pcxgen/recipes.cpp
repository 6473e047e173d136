// The recipes (see recipes.h).

#include "recipes.h"

#include "picture_drawings.h"

namespace pcxgen {

namespace {

// Within a point and a half of black and a fifth of the mean grey of the set's
// own numbers: the pictures of the loud scenes (2, 3, 6, 8, 10, 12, 13) spend
// a little more of the frame on glow. Pictures 9 and 11 already ink more than
// their share at the size their mean grey asks for, and get no glow.
const PictureRecipe kRecipes[kPictureCount] = {
    {Picture1, 97.4, 3.70, true, {12, 102, 34}},
    {Picture2, 96.2, 4.00, true, {8, 102, 17, 5, 70}},
    {Picture3, 85.1, 23.23, false, {6, 96, 16}},
    {Picture4, 97.0, 4.00, true, {14, 100, 34}},
    {Picture5, 94.5, 11.80, true, {10, 102, 34}},
    {Picture6, 96.0, 3.30, true, {16, 100, 16}},
    {Picture7, 99.5, 0.75, true, {10, 102, 34}},
    {Picture8, 95.0, 6.50, true, {8, 100, 16, 5, 70}},
    {Picture9, 97.2, 7.30, true, {10, 102, 34}},
    {Picture10, 96.2, 4.40, true, {8, 100, 16, 5, 70}},
    {Picture11, 97.6, 5.80, true, {10, 100, 34}},
    {Picture12, 94.0, 7.80, true, {8, 100, 16, 5, 70}},
    {Picture13, 85.5, 21.03, false, {6, 96, 16}},
};

}  // namespace

std::span<const PictureRecipe> Recipes() { return kRecipes; }

}  // namespace pcxgen
