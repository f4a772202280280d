/*
 * Holds the built-in animations and tunes as constant texts, each under a numeric id, and offers
 * each table both as a whole and by id. The texts use the same line format as media files, so they
 * must satisfy ParseEmsAnimationText and ParseEmsMelodyText: every line closed by CR LF, only
 * known keys, and all four frames for an animation. The order of a table matters, since
 * EmsOwningList::LoadResourcesAndFiles appends items in the order of the span it gets.
 */
#include "phonemanager/ui/ems/EmsResources.h"

namespace dravinsel {

namespace {

// The predefined animations of EMS, numbered as the message carries them;
// the frames are the program's own drawings (res/make_ems_frames.py).
constexpr EmsTextResource kEmsAnimationTexts[] = {
    {400, "BEGIN:ANIM\r\nNAME:*Ironic\r\nPREDEF_ID:0\r\nIMG_FILE1:3200\r\nIMG_FILE2:3201\r\nIMG_FILE3:3202\r\nIMG_FILE4:3203\r\nEND:ANIM\r\n"},
    {401, "BEGIN:ANIM\r\nNAME:*Glad\r\nPREDEF_ID:1\r\nIMG_FILE1:3204\r\nIMG_FILE2:3205\r\nIMG_FILE3:3206\r\nIMG_FILE4:3207\r\nEND:ANIM\r\n"},
    {402, "BEGIN:ANIM\r\nNAME:*Sceptic\r\nPREDEF_ID:2\r\nIMG_FILE1:3208\r\nIMG_FILE2:3209\r\nIMG_FILE3:3210\r\nIMG_FILE4:3211\r\nEND:ANIM\r\n"},
    {403, "BEGIN:ANIM\r\nNAME:*Sad\r\nPREDEF_ID:3\r\nIMG_FILE1:3212\r\nIMG_FILE2:3213\r\nIMG_FILE3:3214\r\nIMG_FILE4:3215\r\nEND:ANIM\r\n"},
    {404, "BEGIN:ANIM\r\nNAME:*Wow\r\nPREDEF_ID:4\r\nIMG_FILE1:3216\r\nIMG_FILE2:3217\r\nIMG_FILE3:3218\r\nIMG_FILE4:3219\r\nEND:ANIM\r\n"},
    {405, "BEGIN:ANIM\r\nNAME:*Crying\r\nPREDEF_ID:5\r\nIMG_FILE1:3220\r\nIMG_FILE2:3221\r\nIMG_FILE3:3222\r\nIMG_FILE4:3223\r\nEND:ANIM\r\n"},
    {406, "BEGIN:ANIM\r\nNAME:*Winking\r\nPREDEF_ID:6\r\nIMG_FILE1:3224\r\nIMG_FILE2:3225\r\nIMG_FILE3:3226\r\nIMG_FILE4:3227\r\nEND:ANIM\r\n"},
    {407, "BEGIN:ANIM\r\nNAME:*Laughing\r\nPREDEF_ID:7\r\nIMG_FILE1:3228\r\nIMG_FILE2:3229\r\nIMG_FILE3:3230\r\nIMG_FILE4:3231\r\nEND:ANIM\r\n"},
    {408, "BEGIN:ANIM\r\nNAME:*Indifferent\r\nPREDEF_ID:8\r\nIMG_FILE1:3232\r\nIMG_FILE2:3233\r\nIMG_FILE3:3234\r\nIMG_FILE4:3235\r\nEND:ANIM\r\n"},
    {409, "BEGIN:ANIM\r\nNAME:*In love kissing\r\nPREDEF_ID:9\r\nIMG_FILE1:3236\r\nIMG_FILE2:3237\r\nIMG_FILE3:3238\r\nIMG_FILE4:3239\r\nEND:ANIM\r\n"},
    {410, "BEGIN:ANIM\r\nNAME:*Confused\r\nPREDEF_ID:10\r\nIMG_FILE1:3240\r\nIMG_FILE2:3241\r\nIMG_FILE3:3242\r\nIMG_FILE4:3243\r\nEND:ANIM\r\n"},
    {411, "BEGIN:ANIM\r\nNAME:*Tongue hanging out\r\nPREDEF_ID:11\r\nIMG_FILE1:3244\r\nIMG_FILE2:3245\r\nIMG_FILE3:3246\r\nIMG_FILE4:3247\r\nEND:ANIM\r\n"},
    {412, "BEGIN:ANIM\r\nNAME:*Angry\r\nPREDEF_ID:12\r\nIMG_FILE1:3248\r\nIMG_FILE2:3249\r\nIMG_FILE3:3250\r\nIMG_FILE4:3251\r\nEND:ANIM\r\n"},
    {413, "BEGIN:ANIM\r\nNAME:*Wearing glasses\r\nPREDEF_ID:13\r\nIMG_FILE1:3252\r\nIMG_FILE2:3253\r\nIMG_FILE3:3254\r\nIMG_FILE4:3255\r\nEND:ANIM\r\n"},
    {414, "BEGIN:ANIM\r\nNAME:*Devil\r\nPREDEF_ID:14\r\nIMG_FILE1:3256\r\nIMG_FILE2:3257\r\nIMG_FILE3:3258\r\nIMG_FILE4:3259\r\nEND:ANIM\r\n"},
};

// The built-in tunes, each with the predefined sound number it stands for.
constexpr EmsTextResource kEmsMelodyTexts[] = {
    {500, "BEGIN:IMELODY\r\nPREDEF_ID:0\r\nPREDEF_CH:0\r\nPREDEF_PG:9\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:*Chimes high\r\nMELODY:*6g5*6f5*6e5*6d5*5b5*5a3\r\nEND:IMELODY\r\n"},
    {501, "BEGIN:IMELODY\r\nPREDEF_ID:3\r\nPREDEF_CH:0\r\nPREDEF_PG:62\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:*Tada\r\nMELODY:*5c4*5c2.\r\nEND:IMELODY\r\n"},
    {502, "BEGIN:IMELODY\r\nPREDEF_ID:8\r\nPREDEF_CH:0\r\nPREDEF_PG:56\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:*Chord high\r\nMELODY:*5g2\r\nEND:IMELODY\r\n"},
    {503, "BEGIN:IMELODY\r\nPREDEF_ID:9\r\nPREDEF_CH:0\r\nPREDEF_PG:56\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:*Chord low\r\nMELODY:*3g2\r\nEND:IMELODY\r\n"},
    {504, "BEGIN:IMELODY\r\nPREDEF_ID:6\r\nPREDEF_CH:0\r\nPREDEF_PG:127\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:*Claps\r\nMELODY:*4c0\r\nEND:IMELODY\r\n"},
    {505, "BEGIN:IMELODY\r\nPREDEF_ID:2\r\nPREDEF_CH:0\r\nPREDEF_PG:12\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:*Ding\r\nMELODY:*6d2\r\nEND:IMELODY\r\n"},
    {506, "BEGIN:IMELODY\r\nPREDEF_ID:5\r\nPREDEF_CH:10\r\nPREDEF_PG:0\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:*Drum\r\nBEAT:140\r\nMELODY:(*2d4*2d4*2d3*2d3*2d3@1)*2d4*2d4*2d3*2d3*2d4*2d3*2d4*2d3*2d3*2d2\r\nEND:IMELODY\r\n"},
    {507, "BEGIN:IMELODY\r\nPREDEF_ID:7\r\nPREDEF_CH:0\r\nPREDEF_PG:17\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:*Fanfar\r\nBEAT:120\r\nMELODY:(g3b4g4b3g3b3*5c3r2@1)\r\nEND:IMELODY\r\n"},
    {508, "BEGIN:IMELODY\r\nPREDEF_ID:4\r\nPREDEF_CH:0\r\nPREDEF_PG:55\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:*Notify\r\nMELODY:*5#a3*5#d2\r\nEND:IMELODY\r\n"},
    {509, "BEGIN:IMELODY\r\nPREDEF_ID:1\r\nPREDEF_CH:0\r\nPREDEF_PG:9\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:*Chimes low\r\nMELODY:*5g5*5f5*5e5*5d5b5a3\r\nEND:IMELODY\r\n"},
};

// A linear search in which the first entry wins, so a repeated id would hide the later text. An
// unknown id gives nothing rather than an empty text. The view returned refers to constant data
// that lasts as long as the program, so callers may keep it.
std::optional<std::string_view> FindEmsTextResource(std::span<const EmsTextResource> table, std::uint32_t id) {
  for (const EmsTextResource& r : table) {
    if (r.id == id) return r.text;
  }
  return std::nullopt;
}

}  // namespace

// Ids run from 400 to 414 and the PREDEF_ID in each text is the id less 400. Frame numbers follow
// the same step, four to an animation from 3200 on: 402 has 3208 to 3211. The parser refuses a
// PREDEF_ID above 15.
std::span<const EmsTextResource> EmsAnimationResources() { return kEmsAnimationTexts; }
// Here the id says nothing about the PREDEF_ID: 501 carries 3 and 509 carries 1. Each text has a
// PREDEF_ID, which exempts it from the size limit for user tunes; the drum tune, 506, is longer
// than that.
std::span<const EmsTextResource> EmsMelodyResources() { return kEmsMelodyTexts; }

// LoadResourcesAndFiles hands an item only the id of its resource, so the id alone must be enough
// to find the text again.
std::optional<std::string_view> FindEmsAnimationResource(std::uint32_t id) {
  return FindEmsTextResource(kEmsAnimationTexts, id);
}

// Tune ids are 500 to 509, apart from the animation ids, so an id of the other table finds nothing
// here.
std::optional<std::string_view> FindEmsMelodyResource(std::uint32_t id) {
  return FindEmsTextResource(kEmsMelodyTexts, id);
}

}  // namespace dravinsel
