// The cubic Hermite routines against independent references: scipy's
// PchipInterpolator (monotone derivatives, values, integrals with the end
// cubics continued), CubicSpline (not-a-knot, clamped and second-derivative
// ends), BSpline (the B-spline form) and numpy polynomial fits (three- and
// four-point end formulas).  The tables were generated once by
// pchip_reference.py in this directory.  Each check runs in double precision
// and again for the single-precision twins with a tolerance for 32-bit reals.
#include <cmath>
#include <vector>

#include "check.hpp"
#include "pchip/pchip.hpp"

using namespace taviro::pchip;

namespace {

// clang-format off
constexpr double k_mono_x[12] = {
    -0.34215938251123257, 0.9472453295495553, 1.5767442834274705, 2.2110198515465065,
    3.2275450952093756, 3.4368346229491733, 4.8280516031559895, 6.317465025235245,
    6.813180391479923, 7.328567923007949, 8.600980781615386, 9.578550448993525};
// The ordinates rise strictly from 0.2177 to 13.4187, so this first set is monotone increasing and
// the monotone derivatives below are all positive.
constexpr double k_mono_y[12] = {
    0.21771684192530305, 2.134008233097698, 3.3093583013530656, 4.929073482521848,
    5.802507914585069, 7.236669363889043, 9.208383951895613, 9.748368095514076,
    11.187469973921624, 11.87636683315759, 12.438443761350902, 13.418714293850378};
// Expected monotone derivatives at each abscissa; the tests compare these with the routine the pim
// overloads call.
constexpr double k_mono_pchip_d[12] = {
    1.2302129562895208, 1.6768506361673572, 2.1566537022269694, 1.33706085314645,
    1.8410793897734667, 2.802078495499658, 0.5813079370082342, 0.7407524278335078,
    1.834899111239704, 0.714801943548842, 0.6238902793439393, 1.2465149207653563};
// Expected not-a-knot spline derivatives for the same twelve points; they can differ in sign from
// the monotone ones (entry 6 is negative), so they show the spline is not held monotone.
constexpr double k_mono_spline_d[12] = {
    2.8798564342179476, 1.2009853036320781, 2.7974576068802812, 0.8624176437504657,
    5.8830370536156265, 6.722168959683919, -1.015039205620559, 2.6463302757912803,
    2.354875655957137, 0.7070835574620263, 0.5058780652452167, 1.6941244513190228};
// Lower limits of 24 integrals, paired index by index with k_mono_b. Some lie outside the data,
// for example pair 2 runs from -1.334 to -0.838, both below x[0] = -0.342.
constexpr double k_mono_a[24] = {
    1.5767442834274705, -0.34215938251123257, -1.3342303656617083, 9.578550448993525,
    7.194727002935098, 8.72084962431921, 3.862220826994759, -0.36585684322192114,
    5.27596950523615, 6.014343903886823, 1.8805383513552152, 6.880345851896385,
    1.5617750956376253, 9.052311155803256, 0.29548291089019685, 9.42924993063123,
    9.166993579429837, 11.095892105914624, 3.394547066941834, 10.024076187808511,
    8.910589633196304, 6.270734223550676, 8.445760563535112, 7.377113922354907};
// Upper limits for the integrals; several are smaller than their lower limit, so reversed
// intervals with negative results are covered.
constexpr double k_mono_b[24] = {
    6.317465025235245, 9.578550448993525, -0.8381948740864704, 11.562692415294476,
    11.08972671567428, -0.1990430175566713, 0.7879699145506831, 1.351360732953157,
    6.8931064334057695, 6.64851580566261, 7.527189079499827, 8.82506384443525,
    -2.84669070413353, 7.235766771661556, 4.485486029639301, 11.255360391309633,
    -2.07451081411054, 8.110543387625297, 7.752569506322114, 6.765055895741259,
    11.702532687377426, 4.661352526829708, -1.7007483076666376, 1.2538642453992082};
// Expected integrals over [a[k], b[k]], with the end cubics continued beyond the data; pair 1
// spans the whole data range, x[0] to x[11].
constexpr double k_mono_integral[24] = {
    35.29748233695136, 77.65462793056594, -0.26617282702045075, 28.819780454437442,
    51.29736429631761, -66.51738675034969, -14.727005007577368, 2.4632560658069735,
    15.985134175737587, 6.286303745942425, 47.67803000954291, 23.499021970159404,
    -1.4805114570517042, -22.27222699218645, 20.836017445873466, 26.13790027651935,
    -71.2854621294514, -40.36762585737371, 42.409837885209164, -40.678648121721096,
    39.65151371205906, -15.159561798968655, -62.54402960502801, -47.972114459290715};
// Evaluation points: twenty mixed points inside and outside the data, then x[0], x[3] and x[11]
// exactly, so the last three values and slopes must equal the data and the monotone derivatives
// there.
constexpr double k_mono_xe[23] = {
    -0.1477696729513811, 7.055258783902389, -0.4390287693070203, -1.2386989210972827,
    10.065682860403824, 0.96834493415624, 8.456888980921637, 2.3030866114592174,
    8.640694280624984, 1.0345848667608548, 6.607626669284809, 3.205732386287806,
    1.4297729667782137, 11.212503442424058, 8.019565425344828, 10.68919419758847,
    -1.5043529228279144, 5.089006645926418, 6.694987316982109, 8.75725586352798,
    -0.34215938251123257, 2.2110198515465065, 9.578550448993525};
// Expected values at k_mono_xe; the last three repeat k_mono_y[0], [3] and [11].
constexpr double k_mono_fe[23] = {
    0.465984293090118, 11.58246073319555, 0.10092064024268005, -0.6566395896899541,
    14.03595733539016, 2.1694558319061703, 12.358105175710762, 5.03711892354162,
    12.464041021933989, 2.2817332710674383, 10.558078291043696, 5.763477098864646,
    3.0049380040842855, 15.135340592407903, 12.189772043966679, 14.746514123791076,
    -0.8138276244646399, 9.327565506633638, 10.871163605956939, 12.54824334566792,
    0.21771684192530305, 4.929073482521848, 13.418714293850378};
// Expected first derivatives at k_mono_xe; the last three repeat k_mono_pchip_d[0], [3] and [11].
constexpr double k_mono_de[23] = {
    1.3226299224037352, 1.4011583382697326, 1.1808346161611596, 0.6887298672711875,
    1.2541229687862423, 1.683285819608087, 0.49705012820766714, 1.0220234756170377,
    0.6649829348082553, 1.707836043178529, 3.733500977584991, 1.7383151807033541,
    1.9913382595389657, 0.47718983959880523, 0.3265559107118802, 0.9701189466323579,
    0.49190242422314256, 0.35044323041484204, 3.3338182955951883, 0.7778657613058695,
    1.2302129562895208, 1.33706085314645, 1.2465149207653563};
// Second set: fifteen unevenly spaced abscissas, with two points only about 0.01 apart at the left
// end.
constexpr double k_wavy_x[15] = {
    -2.922098415302316, -2.9122109633849194, -2.539927774365936, -2.277782770543804,
    -2.007650769917724, 0.23780218709929812, 0.2765638065155609, 0.4850692889281669,
    0.9864485010265946, 1.7976482317590454, 1.8563143741701955, 1.9518825015735386,
    2.52499745913504, 3.172072294821037, 3.2472284264000137};
// The ordinates rise and fall and hold one value at three consecutive points and another at two,
// so the monotone derivatives there are exactly zero.
constexpr double k_wavy_y[15] = {
    0.576150251816888, 0.42878673837057146, -0.5619352014988541, 1.3314902561984916,
    0.8671751558363181, 1.784302593159644, 1.784302593159644, 1.784302593159644,
    1.517535418158064, 0.3763803608341354, -1.555964511694156, -1.555964511694156,
    -0.564207243925073, -1.5684937404152526, -0.040018522102960676};
// Expected monotone derivatives; the zeros come from flat stretches and sign changes of the secant
// slopes, and the first test checks them for exact equality.
constexpr double k_wavy_pchip_d[15] = {
    -15.220839944351887, -5.792099800896993, 0.0, 0.0,
    0.0, 0.0, 0.0, 0.0,
    -0.7456377020036853, -3.6698446292437574, 0.0, 0.0,
    0.0, 0.0, 22.615163951353296};
// Expected not-a-knot spline derivatives for the wavy set, also used as the right-end reference
// for the mixed end condition.
constexpr double k_wavy_spline_d[15] = {
    -15.289158974695146, -14.52079669456581, 6.6925838872187144, 3.461241242819393,
    -3.7802633658966247, -0.00247717138701805, 0.09144748310590196, -1.1533936169977286,
    6.037666766365897, -36.549138572761024, -21.171067259311968, 9.887722935442099,
    -6.2146032173133685, 16.50389372607694, 24.351450627466463};
// Integral limits for the wavy set; many lie well outside [-2.922, 3.247].
constexpr double k_wavy_a[24] = {
    -2.539927774365936, -2.922098415302316, -3.5390310994725493, 3.2472284264000137,
    -1.41210984520889, 1.4651936086055706, 2.375200861183494, 2.917035104050038,
    3.3434782434519663, -2.2855972137160907, -0.7794610887517228, -0.4405876517535301,
    2.669799155157418, 0.9343140063243158, 0.10414806600897641, -4.298410407843474,
    0.034690855201858994, -4.65524756557875, 2.70610046462423, 2.589930854196422,
    3.7729393823896666, -2.047966527379205, -1.8404745529054996, -3.6789147033228335};
// Upper limits paired with k_wavy_a; pair 3 runs from -3.539 to -3.231, both left of the data.
constexpr double k_wavy_b[24] = {
    0.4850692889281669, 3.2472284264000137, -3.2305647573874325, 4.48109379474048,
    1.6434537082129488, 3.119072595646518, 4.5126585763741, 1.593335802295993,
    -3.5670428069690363, -0.7515931333529373, -3.216950009567794, 0.9370869171090499,
    0.6642217460912763, 2.5287993775055124, 3.2292220256531836, -2.1677815259745885,
    1.7093928220562162, 3.5372565728156706, 1.3399103959734413, -0.292762687528743,
    1.7250706358054702, 3.0355984121143518, -4.142577223899619, 1.3304118476503097};
// Expected integrals; the very large magnitudes come from continuing the steep end cubics far
// beyond the data, which is why the test scales its tolerance by the largest entry.
constexpr double k_wavy_integral[24] = {
    3.815916056578183, 3.948006599583703, -3110.8877917265654, -1966.9448162870563,
    4.544019361561426, -1.1221141870697529, -2174.234951820103, 0.9728264513014924,
    3960.647527384833, 1.6562181223865526, 174.86839834859518, 2.370975586967447,
    -0.5750756838765608, 0.21461351362229583, 0.9028487631506441, -81432.31067007249,
    2.52758457982081, -204404.55219901662, 0.4751969610798128, -2.306649111481896,
    69.63497540913788, 3.952004633663494, 50411.71607668523, -7492.774634737056};
// Evaluation points for the wavy set, ending with x[0], x[3] and x[14] exactly.
constexpr double k_wavy_xe[23] = {
    3.879077425675767, -3.247274210534644, 2.8256863854003322, -4.064357965184319,
    3.4049055399373795, 2.072844397306026, -3.921986643309758, -1.0498636088133693,
    -4.152712692250411, 1.4110431521622369, 3.9846184643588085, -1.674219106295141,
    3.4389757672933996, 1.1217898406685318, -0.6466067476463437, 0.2968704721359927,
    -0.8138329022073991, -3.0394543071433375, 0.10217363840442317, 1.280851055217469,
    -2.922098415302316, -2.277782770543804, 3.2472284264000137};
// Expected values; points far outside the data give results in the hundreds of thousands, for
// example xe = -4.153 gives about -168945.
constexpr double k_wavy_fe[23] = {
    -876.1067592241031, -3178.5309646470023, -1.0132462374547875, -135183.87281482108,
    -14.228593308501335, -1.4420755527568925, -90777.5428321306, 1.2254147203135306,
    -168945.37366526853, 1.2236917999478814, -1379.4849285403989, 0.9218369747521878,
    -25.964725464342635, 1.431829894543706, 1.46955276128005, 1.784302593159644,
    1.3692352598966688, -154.85736909655282, 1.7746688425675043, 1.3364260052185544,
    0.576150251816888, 1.3314902561984916, -0.040018522102960974};
// Expected derivatives; the last three equal k_wavy_pchip_d[0], [3] and [14], including the exact
// zero at x[3].
constexpr double k_wavy_de[23] = {
    -4072.089917701207, 29081.342459658026, -2.316450332453766, 354095.781965339,
    -282.07547604501366, 1.728882480179094, 271537.8359649978, 0.5994337961444376,
    410832.79392260127, -1.0773614514336445, -5502.527501610615, 0.3098622126983694,
    -410.57353865447726, -0.5654641035310137, 0.5850518377024, 0.0,
    0.6101999913540606, 3903.197414031128, 0.13908057608019542, -0.6957159055168274,
    -15.220839944351887, 0.0, 22.615163951353296};
// Expected spline derivatives with both end slopes given; the first and last entries are the
// prescribed 0.5 and -1.2 (the last up to rounding).
constexpr double k_wavy_clamped_d[15] = {
    0.5, -22.23362359284336, 8.431509487929556, 2.9654686121878258,
    -3.5588695222839806, -0.004831301783560173, 0.0924152584579549, -1.1530775548431893,
    6.033187470163528, -36.52619691515806, -21.219944922251546, 10.107350978487945,
    -8.994929694723862, 28.094825199341305, -1.2000000000000028};
// Expected spline derivatives with the second derivatives 0.3 and -0.7 prescribed at the ends.
constexpr double k_wavy_second_d[15] = {
    -15.034215893719406, -14.645333527251095, 6.7206618119853765, 3.4532361925122426,
    -3.776688770189727, -0.0025120968922254907, 0.09145683426052975, -1.1533250519185456,
    6.037177402374414, -36.54668725898939, -21.17628905504307, 9.911186080963702,
    -6.511628267329236, 17.74216442262765, 21.621763835988038};
// Expected derivatives with the left slope fixed at 2.0 and a code-0 right end; the right-end
// entries agree with k_wavy_spline_d to about eight digits.
constexpr double k_wavy_mixed_d[15] = {
    2.0, -22.966356755025128, 8.596710890461493, 2.9183686693411706,
    -3.5378344175762257, -0.005092211376027567, 0.09258297173123925, -1.1538138210269298,
    6.03779761388688, -36.54914381032597, -21.171065489539792, 9.887722162001705,
    -6.214603007095671, 16.503893704201463, 24.35145065188271};
// Three points, the smallest not-a-knot case tested.
constexpr double k_nak3_x[3] = {
    0.46328564769180836, 1.6216274083765931, 2.154810410220682};
constexpr double k_nak3_y[3] = {
    0.5339001536564776, 0.6141316213957827, 0.2181470903685952};
constexpr double k_nak3_d[3] = {
    0.6252766930771546, -0.48674854799521583, -0.9986121242603467};
// Four-point not-a-knot case.
constexpr double k_nak4_x[4] = {
    1.6225999466422918, 2.1175163219249824, 2.29625816803265, 2.8626240851797546};
constexpr double k_nak4_y[4] = {
    -1.2583995481241315, 0.34613031893390966, 0.04836186341339176, 0.5770679718913416};
constexpr double k_nak4_d[4] = {
    9.744572525936944, -1.132308636467791, -1.9219274566964395, 6.576004259094729};
// Five-point not-a-knot case; the very uneven spacing gives end slopes near -65 and 100.
constexpr double k_nak5_x[5] = {
    0.1143879644702952, 0.7069677964310949, 0.7591112666743894, 0.9579616631706397,
    2.6363998139433154};
constexpr double k_nak5_y[5] = {
    0.012536002356266562, -0.649286955140608, 0.11408986970971982, 0.06777187147695779,
    0.06650082780916408};
constexpr double k_nak5_d[5] = {
    -64.98832031373422, 17.360018236476222, 11.568356603013031, -10.781566982808275,
    100.02560649003496};
// Evaluation points for the B-spline form; the last three are k_mono_x[0], [5] and [11] exactly.
constexpr double k_bs_xe[19] = {
    -0.135678948925473, 0.41476931207607515, 1.2465776494781482, 1.3967157129749679,
    1.8135816066378756, 2.0584038612229403, 2.901724807789447, 3.0223581025498367,
    3.2208537198525473, 3.5983841317830185, 4.00923433192335, 5.632287501471669,
    6.6684021900530155, 7.502440992812687, 7.884059518726126, 8.845271406218293,
    -0.34215938251123257, 3.4368346229491733, 9.578550448993525};
// Expected knots for knot type 0: four copies of x[0], each interior abscissa doubled, and four
// copies of x[11], 28 = 2n + 4 in all.
constexpr double k_bs0_t[28] = {
    -0.34215938251123257, -0.34215938251123257, -0.34215938251123257, -0.34215938251123257,
    0.9472453295495553, 0.9472453295495553, 1.5767442834274705, 1.5767442834274705,
    2.2110198515465065, 2.2110198515465065, 3.2275450952093756, 3.2275450952093756,
    3.4368346229491733, 3.4368346229491733, 4.8280516031559895, 4.8280516031559895,
    6.317465025235245, 6.317465025235245, 6.813180391479923, 6.813180391479923,
    7.328567923007949, 7.328567923007949, 8.600980781615386, 8.600980781615386,
    9.578550448993525, 9.578550448993525, 9.578550448993525, 9.578550448993525};
// Expected coefficients for knot type 0; the first and last equal k_mono_y[0] and k_mono_y[11].
constexpr double k_bs0_c[24] = {
    0.21771684192530305, 0.7464643028179497, 1.4132951958655915, 2.485866806856654,
    2.856821218210129, 3.76532921875841, 4.646385138442119, 5.3821255190341075,
    5.178673356154349, 5.930947459924124, 7.041187468884721, 8.536102424826208,
    8.938808794330663, 9.496986566476036, 9.380605892696401, 9.870768882534117,
    10.884274078938217, 11.502698015103224, 11.753566830085232, 12.179541227933967,
    12.173828423418431, 12.641742498970471, 13.012529235025553, 13.418714293850378};
// Expected B-spline values at k_bs_xe; the last three match the data values at the three knots up
// to rounding.
constexpr double k_bs0_f[19] = {
    0.48200885265716364, 1.2746223226090037, 2.6556154031968275, 2.9396550214843495,
    3.944655870041741, 4.635345601612711, 5.4087617737020235, 5.513660170981229,
    5.790295678535317, 7.65426477337364, 8.438364515984171, 9.461635631850989,
    10.779946311051477, 11.984826237207521, 12.145014859949995, 12.620170828938036,
    0.21771684192530305, 7.2366693638890425, 13.418714293850377};
// Expected first derivatives of the B-spline form; the last three match the monotone derivatives
// at x[0], x[5] and x[11].
constexpr double k_bs0_d[19] = {
    1.3280839340777184, 1.539898688493087, 1.8307315609452344, 1.958627307594346,
    2.983214745420116, 2.418761666269622, 0.7258331503913696, 1.0338519579676173,
    1.8091261382763217, 2.375197819812712, 1.489631947879158, 0.22254078207250222,
    3.519170433888678, 0.5412679870846636, 0.33920058163967043, 0.8554657639790492,
    1.2302129562895205, 2.8020784954996576, 1.2465149207653534};
// Expected second derivatives, compared with a looser tolerance than values and slopes.
constexpr double k_bs0_d2[19] = {
    0.4496658730781959, 0.31994235142584315, 0.739026592877284, 0.9646818961005356,
    0.640255293196903, -5.251380863518546, 2.04212960959479, 3.064566815932778,
    4.746932408520047, -2.504976326294614, -1.8059178713038095, 0.20316855881514662,
    -5.923528757281423, -0.8513903914022398, -0.20761168383153716, 0.8443283348747829,
    0.49832688428443184, -2.779851572823245, 0.22224832687271687};
// Knot type 1 extends each end outward by its own end interval: -0.342 - (0.947 - (-0.342)) =
// -1.632, and 9.579 + (9.579 - 8.601) = 10.556.
constexpr double k_bs1_t[28] = {
    -1.6315640945720205, -1.6315640945720205, -0.34215938251123257, -0.34215938251123257,
    0.9472453295495553, 0.9472453295495553, 1.5767442834274705, 1.5767442834274705,
    2.2110198515465065, 2.2110198515465065, 3.2275450952093756, 3.2275450952093756,
    3.4368346229491733, 3.4368346229491733, 4.8280516031559895, 4.8280516031559895,
    6.317465025235245, 6.317465025235245, 6.813180391479923, 6.813180391479923,
    7.328567923007949, 7.328567923007949, 8.600980781615386, 8.600980781615386,
    9.578550448993525, 9.578550448993525, 10.556120116371664, 10.556120116371664};
// Only the first and last coefficients differ from type 0, because only the outer knots moved.
constexpr double k_bs1_c[24] = {
    -0.31103061896734363, 0.7464643028179497, 1.4132951958655915, 2.485866806856654,
    2.856821218210129, 3.76532921875841, 4.646385138442119, 5.3821255190341075,
    5.178673356154349, 5.930947459924124, 7.041187468884721, 8.536102424826208,
    8.938808794330663, 9.496986566476036, 9.380605892696401, 9.870768882534117,
    10.884274078938217, 11.502698015103224, 11.753566830085232, 12.179541227933967,
    12.173828423418431, 12.641742498970471, 13.012529235025553, 13.824899352675203};
// Values, slopes and second derivatives agree with type 0 up to rounding, since the same Hermite
// cubics are represented.
constexpr double k_bs1_f[19] = {
    0.48200885265716353, 1.2746223226090037, 2.6556154031968275, 2.9396550214843495,
    3.944655870041741, 4.635345601612711, 5.4087617737020235, 5.513660170981229,
    5.790295678535317, 7.65426477337364, 8.438364515984171, 9.461635631850989,
    10.779946311051477, 11.984826237207521, 12.145014859949995, 12.620170828938038,
    0.21771684192530305, 7.2366693638890425, 13.418714293850377};
constexpr double k_bs1_d[19] = {
    1.3280839340777184, 1.539898688493087, 1.8307315609452344, 1.958627307594346,
    2.983214745420116, 2.418761666269622, 0.7258331503913696, 1.0338519579676173,
    1.8091261382763217, 2.375197819812712, 1.489631947879158, 0.22254078207250222,
    3.519170433888678, 0.5412679870846636, 0.33920058163967043, 0.8554657639790492,
    1.2302129562895205, 2.8020784954996576, 1.2465149207653534};
constexpr double k_bs1_d2[19] = {
    0.4496658730781959, 0.31994235142584315, 0.739026592877284, 0.9646818961005356,
    0.640255293196903, -5.251380863518546, 2.04212960959479, 3.064566815932778,
    4.746932408520047, -2.504976326294614, -1.8059178713038095, 0.20316855881514662,
    -5.923528757281423, -0.8513903914022398, -0.20761168383153716, 0.8443283348747829,
    0.49832688428443184, -2.779851572823245, 0.22224832687271687};
// Knot type 2 extends each end by the opposite end interval: -0.342 - (9.579 - 8.601) = -1.320,
// and 9.579 + 1.289 = 10.868.
constexpr double k_bs2_t[28] = {
    -1.319729049889372, -1.319729049889372, -0.34215938251123257, -0.34215938251123257,
    0.9472453295495553, 0.9472453295495553, 1.5767442834274705, 1.5767442834274705,
    2.2110198515465065, 2.2110198515465065, 3.2275450952093756, 3.2275450952093756,
    3.4368346229491733, 3.4368346229491733, 4.8280516031559895, 4.8280516031559895,
    6.317465025235245, 6.317465025235245, 6.813180391479923, 6.813180391479923,
    7.328567923007949, 7.328567923007949, 8.600980781615386, 8.600980781615386,
    9.578550448993525, 9.578550448993525, 10.867955161054313, 10.867955161054313};
constexpr double k_bs2_c[24] = {
    -0.18315611490277167, 0.7464643028179497, 1.4132951958655915, 2.485866806856654,
    2.856821218210129, 3.76532921875841, 4.646385138442119, 5.3821255190341075,
    5.178673356154349, 5.930947459924124, 7.041187468884721, 8.536102424826208,
    8.938808794330663, 9.496986566476036, 9.380605892696401, 9.870768882534117,
    10.884274078938217, 11.502698015103224, 11.753566830085232, 12.179541227933967,
    12.173828423418431, 12.641742498970471, 13.012529235025553, 13.954468364680022};
constexpr double k_bs2_f[19] = {
    0.48200885265716364, 1.2746223226090037, 2.6556154031968275, 2.9396550214843495,
    3.944655870041741, 4.635345601612711, 5.4087617737020235, 5.513660170981229,
    5.790295678535317, 7.65426477337364, 8.438364515984171, 9.461635631850989,
    10.779946311051477, 11.984826237207521, 12.145014859949995, 12.620170828938038,
    0.21771684192530308, 7.2366693638890425, 13.418714293850378};
constexpr double k_bs2_d[19] = {
    1.3280839340777184, 1.539898688493087, 1.8307315609452344, 1.958627307594346,
    2.983214745420116, 2.418761666269622, 0.7258331503913696, 1.0338519579676173,
    1.8091261382763217, 2.375197819812712, 1.489631947879158, 0.22254078207250222,
    3.519170433888678, 0.5412679870846636, 0.33920058163967043, 0.8554657639790493,
    1.2302129562895208, 2.8020784954996576, 1.2465149207653545};
constexpr double k_bs2_d2[19] = {
    0.4496658730781956, 0.319942351425843, 0.739026592877284, 0.9646818961005356,
    0.640255293196903, -5.251380863518546, 2.04212960959479, 3.064566815932778,
    4.746932408520047, -2.504976326294614, -1.8059178713038095, 0.20316855881514662,
    -5.923528757281423, -0.8513903914022398, -0.20761168383153716, 0.8443283348747834,
    0.4983268842844315, -2.779851572823245, 0.22224832687271914};
// End slopes of the wavy set from polynomial fits: entries 0 and 1 are the left and right
// three-point slopes, entries 2 and 3 the four-point ones. The tests pick the pair with offset 0
// or 2.
constexpr double k_wavy_poly_end_d[4] = {
    -15.220839944376138, 22.61516395135456, -15.317347180876368, 23.997916481484594};
// clang-format on

template <typename T>
std::vector<T> cast(const double* p, int n) {
  // Builds a vector of T from the double tables, so the float runs use the tables rounded to
  // single precision.
  return std::vector<T>(p, p + n);
}

// Relative tolerance chosen by size: 8-byte reals get 1e-12, and the 4-byte float twins get 2e-5.
template <typename T>
constexpr double rel_tol() {
  // sizeof distinguishes double from float, the only two types these templates are instantiated
  // with.
  return sizeof(T) == 8 ? 1e-12 : 2e-5;
}

// |a - b| <= tol * max(1, |b|, scale)
bool close(double a, double b, double tol, double scale = 1.0) {
  // The bound never falls below tol * 1, so entries near zero are compared absolutely. With tol =
  // 1e-12 and b = 1000, a may differ by 1e-9. A larger scale turns the bound into an absolute one
  // set by the whole table.
  return std::fabs(a - b) <= tol * std::fmax(std::fmax(1.0, std::fabs(b)), scale);
}

// Largest magnitude in a table, passed as the scale so single-precision checks allow error
// relative to the biggest entry rather than each small one; an empty table gives 0.
double max_abs(const double* p, int n) {
  double m = 0;
  for (int i = 0; i < n; ++i) m = std::fmax(m, std::fabs(p[i]));
  return m;
}

// Overloads that pick the routine of each precision.
void pim(int n, const double* x, const double* f, double* d, int& e) { dpchim(n, x, f, d, 1, e); }
void pim(int n, const float* x, const float* f, float* d, int& e) { pchim(n, x, f, d, 1, e); }
// Not-a-knot and other end-condition spline setup; w and nw are the work array and its length,
// which the callers size as 2n.
void psp(const int* ic, const double* vc, int n, const double* x, const double* f, double* d, double* w, int nw,
         int& e) {
  dpchsp(ic, vc, n, x, f, d, 1, w, nw, e);
}
void psp(const int* ic, const float* vc, int n, const float* x, const float* f, float* d, float* w, int nw, int& e) {
  pchsp(ic, vc, n, x, f, d, 1, w, nw, e);
}
// The skip flag is a fresh false local on every call and is passed by reference, so a call never
// inherits a value left by an earlier one.
void pfd(int n, const double* x, const double* f, const double* d, int ne, const double* xe, double* fe, double* de,
         int& e) {
  bool skip = false;
  dpchfd(n, x, f, d, 1, skip, ne, xe, fe, de, e);
}
void pfd(int n, const float* x, const float* f, const float* d, int ne, const float* xe, float* fe, float* de,
         int& e) {
  bool skip = false;
  pchfd(n, x, f, d, 1, skip, ne, xe, fe, de, e);
}
// Value-only evaluation; the tests require its values to be bitwise equal to those of pfd.
void pfe(int n, const double* x, const double* f, const double* d, int ne, const double* xe, double* fe, int& e) {
  bool skip = false;
  dpchfe(n, x, f, d, 1, skip, ne, xe, fe, e);
}
void pfe(int n, const float* x, const float* f, const float* d, int ne, const float* xe, float* fe, int& e) {
  bool skip = false;
  pchfe(n, x, f, d, 1, skip, ne, xe, fe, e);
}
// Integral with the skip flag; e reports which limits fall outside the data.
double pia(int n, const double* x, const double* f, const double* d, double a, double b, int& e) {
  bool skip = false;
  return dpchia(n, x, f, d, 1, skip, a, b, e);
}
float pia(int n, const float* x, const float* f, const float* d, float a, float b, int& e) {
  bool skip = false;
  return pchia(n, x, f, d, 1, skip, a, b, e);
}
// Integral without a skip flag; expected to return exactly what pia returns.
double pqa(int n, const double* x, const double* f, const double* d, double a, double b, int& e) {
  return dpchqa(n, x, f, d, a, b, e);
}
float pqa(int n, const float* x, const float* f, const float* d, float a, float b, int& e) {
  return pchqa(n, x, f, d, a, b, e);
}
// Monotone setup with end conditions ic and values vc; sw is passed as 0 in every test here, and
// the work length is 2(n - 1).
void pic(const int* ic, const double* vc, double sw, int n, const double* x, const double* f, double* d, double* w,
         int nw, int& e) {
  dpchic(ic, vc, sw, n, x, f, d, 1, w, nw, e);
}
void pic(const int* ic, const float* vc, float sw, int n, const float* x, const float* f, float* d, float* w,
         int nw, int& e) {
  pchic(ic, vc, sw, n, x, f, d, 1, w, nw, e);
}
// Converts the Hermite data to B-spline form; nk, ndim and kord come back as the knot count,
// coefficient count and order, and with knot type -1 the caller's t is used as input.
void pbs(int n, const double* x, const double* f, const double* d, int knotyp, int& nk, double* t, double* c,
         int& ndim, int& kord, int& e) {
  dpchbs(n, x, f, d, 1, knotyp, nk, t, c, ndim, kord, e);
}
void pbs(int n, const float* x, const float* f, const float* d, int knotyp, int& nk, float* t, float* c, int& ndim,
         int& kord, int& e) {
  pchbs(n, x, f, d, 1, knotyp, nk, t, c, ndim, kord, e);
}
// Evaluates the order-4 B-spline: id 0, 1 and 2 are compared with values, first and second
// derivatives. inbv is kept by the caller across calls and w is a 12-entry work array.
double bv(const double* t, const double* a, int n, int id, double x, int& inbv, double* w) {
  return dbvalu(t, a, n, 4, id, x, inbv, w);
}
float bv(const float* t, const float* a, int n, int id, float x, int& inbv, float* w) {
  return bvalu(t, a, n, 4, id, x, inbv, w);
}

// One reference set: n data points, nab integral limit pairs and ne evaluation points, each
// pointer aimed at a table of that length.
struct DataSet {
  const double *x, *y, *pchip_d, *spline_d, *a, *b, *integral, *xe, *fe, *de;
  int n, nab, ne;
};
// The monotone set and the wavy set, shared by the derivative, evaluation, integral and not-a-knot
// tests.
const DataSet kSets[] = {
    {k_mono_x, k_mono_y, k_mono_pchip_d, k_mono_spline_d, k_mono_a, k_mono_b, k_mono_integral, k_mono_xe, k_mono_fe,
     k_mono_de, 12, 24, 23},
    {k_wavy_x, k_wavy_y, k_wavy_pchip_d, k_wavy_spline_d, k_wavy_a, k_wavy_b, k_wavy_integral, k_wavy_xe, k_wavy_fe,
     k_wavy_de, 15, 24, 23},
};

// ------------------------------------------------------------------ checks

template <typename T>
void monotone_derivatives_match_pchip_interpolator() {
  // Each set is run through the monotone derivative setup in precision T.
  for (const auto& s : kSets) {
    auto x = cast<T>(s.x, s.n), y = cast<T>(s.y, s.n);
    std::vector<T> d(s.n);
    // Starting at -99 makes the check fail if the routine never writes the error code; a warning
    // count of zero or more passes.
    int ierr = -99;
    pim(s.n, x.data(), y.data(), d.data(), ierr);
    CHECK(ierr >= 0);
    // Used as the scale only for floats, so an entry such as 1e-3 next to a maximum of 22.6 is
    // allowed an error of about 4.5e-4.
    const double scale = max_abs(s.pchip_d, s.n);
    for (int i = 0; i < s.n; ++i) {
      // Doubles keep scale 1, which makes the check relative to each entry.
      CHECK(close(d[i], s.pchip_d[i], rel_tol<T>(), sizeof(T) == 8 ? 1.0 : scale));
      // Zero reference derivatives, produced by flat stretches or turning points, must come out
      // exactly zero in both precisions.
      if (s.pchip_d[i] == 0.0) CHECK_EQ(static_cast<double>(d[i]), 0.0);
    }
  }
}

template <typename T>
void values_and_integrals_match_pchip_interpolator() {
  // Derivatives are recomputed per set and then used by the evaluators and both integrators.
  for (const auto& s : kSets) {
    auto x = cast<T>(s.x, s.n), y = cast<T>(s.y, s.n);
    std::vector<T> d(s.n);
    int ierr = 0;
    pim(s.n, x.data(), y.data(), d.data(), ierr);
    auto xe = cast<T>(s.xe, s.ne);
    std::vector<T> fe(s.ne), de(s.ne), fe2(s.ne);
    pfd(s.n, x.data(), y.data(), d.data(), s.ne, xe.data(), fe.data(), de.data(), ierr);
    int outside = 0;
    // Counts reference points strictly outside [x[0], x[n-1]]; for the monotone set six of 23 are
    // outside, and the three points on data abscissas count as inside. The evaluators must return
    // this count as ierr.
    for (int j = 0; j < s.ne; ++j) outside += (s.xe[j] < s.x[0] || s.xe[j] > s.x[s.n - 1]);
    CHECK_EQ(ierr, outside);
    int ierr2 = 0;
    // Reuses the same derivatives so the two evaluators can be compared bit for bit.
    pfe(s.n, x.data(), y.data(), d.data(), s.ne, xe.data(), fe2.data(), ierr2);
    CHECK_EQ(ierr2, outside);
    // Separate scales for values and slopes, since the wavy set has values near -1.7e5 and slopes
    // near 4e5 far outside the data.
    const double fs = max_abs(s.fe, s.ne), ds = max_abs(s.de, s.ne);
    for (int j = 0; j < s.ne; ++j) {
      CHECK(close(fe[j], s.fe[j], rel_tol<T>(), sizeof(T) == 8 ? 1.0 : fs));
      CHECK(close(de[j], s.de[j], rel_tol<T>(), sizeof(T) == 8 ? 1.0 : ds));
      CHECK(fe2[j] == fe[j]);  // the value-only evaluator computes the same numbers
    }
    // Integrals get ten times the base tolerance and a scale from the largest expected integral,
    // because extrapolated cubics make some results huge.
    const double is = max_abs(s.integral, s.nab);
    for (int k = 0; k < s.nab; ++k) {
      const T a = static_cast<T>(s.a[k]), b = static_cast<T>(s.b[k]);
      // Expected code: 1 if only a is outside, 2 if only b is, 3 if both. Monotone pair 2 (-1.334
      // to -0.838) gives 3, and pair 0 (x[2] to x[7]) gives 0.
      const int want = (a < x[0] || a > x[s.n - 1]) + 2 * (b < x[0] || b > x[s.n - 1]);
      // Starting at -1 ensures each integrator must set its own code.
      int e1 = -1, e2 = -1;
      const T v = pia(s.n, x.data(), y.data(), d.data(), a, b, e1);
      const T q = pqa(s.n, x.data(), y.data(), d.data(), a, b, e2);
      // v is in precision T, so the float check also covers rounding of the limits.
      CHECK(close(v, s.integral[k], 10 * rel_tol<T>(), is));
      // Exact equality: the routine with the skip flag and the one without must produce identical
      // bits.
      CHECK(v == q);
      CHECK_EQ(e1, want);
      CHECK_EQ(e2, want);
      // Reversing the limits negates the integral.
      CHECK(pqa(s.n, x.data(), y.data(), d.data(), b, a, e2) == -v);
    }
  }
}

// Checks the spline setup with code 0 at both ends against not-a-knot spline derivatives for 3, 4
// and 5 points and for both reference sets.
template <typename T>
void not_a_knot_spline_matches_cubic_spline() {
  struct Case {
    const double *x, *y, *d;
    int n;
  };
  std::vector<Case> cases = {{k_nak3_x, k_nak3_y, k_nak3_d, 3}, {k_nak4_x, k_nak4_y, k_nak4_d, 4},
                             {k_nak5_x, k_nak5_y, k_nak5_d, 5}};
  // Adds both shared sets, using their spline tables rather than the monotone ones.
  for (const auto& s : kSets) cases.push_back({s.x, s.y, s.spline_d, s.n});
  for (const auto& c : cases) {
    auto x = cast<T>(c.x, c.n), y = cast<T>(c.y, c.n);
    // The work array has 2n entries, which is the length passed to both spline routines.
    std::vector<T> d(c.n), w(2 * c.n);
    // Code 0 at both ends with zero values; the results must match the not-a-knot reference.
    const int ic[2] = {0, 0};
    const T vc[2] = {0, 0};
    int ierr = -1;
    psp(ic, vc, c.n, x.data(), y.data(), d.data(), w.data(), 2 * c.n, ierr);
    CHECK_EQ(ierr, 0);
    const double scale = max_abs(c.d, c.n);
    // Ten times the base tolerance, scaled by the largest reference derivative, as solving the
    // spline system loses more digits than local formulas.
    for (int i = 0; i < c.n; ++i) CHECK(close(d[i], c.d[i], 10 * rel_tol<T>(), scale));
    // The easy setup with spline true is the same call.
    std::vector<T> d2(c.n);
    // Chooses the routine at compile time because only one precision's signature fits the vectors
    // of T.
    if constexpr (sizeof(T) == 8)
      dpchez(c.n, x.data(), y.data(), d2.data(), true, w.data(), 2 * c.n, ierr);
    else
      pchez(c.n, x.data(), y.data(), d2.data(), true, w.data(), 2 * c.n, ierr);
    // Bitwise equality of the vectors: the easy setup with spline true must give exactly the psp
    // result.
    CHECK(d2 == d);
  }
}

// Checks other end codes of the spline setup on the wavy set: given slopes, given second
// derivatives, a mixed pair, and the three- and four-point formulas.
template <typename T>
void spline_end_conditions_match_cubic_spline() {
  const int n = 15;
  auto x = cast<T>(k_wavy_x, n), y = cast<T>(k_wavy_y, n);
  struct {
    int ic0, ic1;
    double v0, v1;
    const double* want;
  } cases[] = {{1, 1, 0.5, -1.2, k_wavy_clamped_d}, {2, 2, 0.3, -0.7, k_wavy_second_d}, {1, 0, 2.0, 0, k_wavy_mixed_d}};
  for (auto& c : cases) {
    const int ic[2] = {c.ic0, c.ic1};
    const T vc[2] = {static_cast<T>(c.v0), static_cast<T>(c.v1)};
    std::vector<T> d(n), w(2 * n);
    int ierr = -1;
    psp(ic, vc, n, x.data(), y.data(), d.data(), w.data(), 2 * n, ierr);
    CHECK_EQ(ierr, 0);
    // Tolerance scaled by the largest reference derivative, which is near 36.5 for these tables.
    const double scale = max_abs(c.want, n);
    for (int i = 0; i < n; ++i) CHECK(close(d[i], c.want[i], 10 * rel_tol<T>(), scale));
  }
  // Three- and four-point end slopes are those of the polynomial fits.
  for (int k : {3, 4}) {
    const int ic[2] = {k, k};
    const T vc[2] = {0, 0};
    std::vector<T> d(n), w(2 * n);
    int ierr = -1;
    psp(ic, vc, n, x.data(), y.data(), d.data(), w.data(), 2 * n, ierr);
    CHECK_EQ(ierr, 0);
    // Offset into k_wavy_poly_end_d: 0 for the three-point pair, 2 for the four-point pair.
    const int o = k == 3 ? 0 : 2;
    // Only the end slopes are checked here, with scale 10 so the bound is absolute.
    CHECK(close(d[0], k_wavy_poly_end_d[o], 10 * rel_tol<T>(), 10));
    CHECK(close(d[n - 1], k_wavy_poly_end_d[o + 1], 10 * rel_tol<T>(), 10));
  }
}

// Second derivative of the Hermite cubic on [x1, x2] at x1 (left = true) or
// x2, from its end values and slopes.
double hermite_second(double h, double f1, double f2, double d1, double d2, bool left) {
  // Secant slope of the interval. A line with s = d1 = d2 gives (6s - 4s - 2s)/h = 0 at the left
  // end and the same at the right, as it should.
  const double s = (f2 - f1) / h;
  // These are the second derivatives at the two ends of the cubic Hermite polynomial fixed by f1,
  // f2, d1 and d2 on an interval of width h.
  return left ? (6 * s - 4 * d1 - 2 * d2) / h : (-6 * s + 2 * d1 + 4 * d2) / h;
}

template <typename T>
void boundary_conditions_of_the_monotone_setup() {
  const int n = 15;
  auto x = cast<T>(k_wavy_x, n), y = cast<T>(k_wavy_y, n);
  // Work length 2(n - 1), as passed to pic.
  std::vector<T> w(2 * (n - 1));
  // Looser than rel_tol, since the second derivatives divide by small widths such as the 0.0099
  // first interval.
  const double tol = sizeof(T) == 8 ? 1e-11 : 1e-3;
  // ic = (0, 0), switch 0: the monotone derivatives (PchipInterpolator).
  {
    const int ic[2] = {0, 0};
    const T vc[2] = {0, 0};
    std::vector<T> d(n);
    int ierr = -1;
    // Switch 0 and codes 0 at both ends must reproduce the monotone derivatives of the plain
    // setup.
    pic(ic, vc, T(0), n, x.data(), y.data(), d.data(), w.data(), 2 * (n - 1), ierr);
    CHECK_EQ(ierr, 0);
    // Floats get a fixed scale of 5 in place of a per-table maximum.
    for (int i = 0; i < n; ++i) CHECK(close(d[i], k_wavy_pchip_d[i], rel_tol<T>(), sizeof(T) == 8 ? 1.0 : 5.0));
  }
  // Given slopes, the 3- and 4-point formulas, second derivatives and
  // continuity of the second derivative at x(2) and x(n-1).
  for (int mag = 1; mag <= 5; ++mag) {
    const int ic[2] = {mag, mag};
    const T vc[2] = {T(0.75), T(-0.25)};
    std::vector<T> d(n);
    int ierr = -1;
    pic(ic, vc, T(0), n, x.data(), y.data(), d.data(), w.data(), 2 * (n - 1), ierr);
    CHECK_EQ(ierr, 0);
    // The interior derivatives are the monotone ones.
    for (int i = 1; i < n - 1; ++i) CHECK(close(d[i], k_wavy_pchip_d[i], rel_tol<T>(), 5.0));
    // Copies to double so the checks below do their arithmetic in double for both precisions.
    const double x0 = x[0], x1 = x[1], x2 = x[2], xm = x[n - 1], xm1 = x[n - 2], xm2 = x[n - 3];
    const double f0 = y[0], f1 = y[1], f2 = y[2], fm = y[n - 1], fm1 = y[n - 2], fm2 = y[n - 3];
    switch (mag) {
      case 1:
        // Code 1 stores the given slopes unchanged, so equality is exact.
        CHECK(d[0] == vc[0] && d[n - 1] == vc[1]);
        break;
      case 2:
        // Code 2: the second derivative of the first cubic at x[0] must equal 0.75, and that of
        // the last cubic at x[n-1] must equal -0.25.
        CHECK(close(hermite_second(x1 - x0, f0, f1, d[0], d[1], true), 0.75, tol, 10));
        CHECK(close(hermite_second(xm - xm1, fm1, fm, d[n - 2], d[n - 1], false), -0.25, tol, 10));
        break;
      case 3:
      // Codes 3 and 4 must give the same end slopes as the spline setup with those codes, taken
      // from the polynomial fits.
      case 4: {
        const int o = mag == 3 ? 0 : 2;
        CHECK(close(d[0], k_wavy_poly_end_d[o], 10 * rel_tol<T>(), 10));
        CHECK(close(d[n - 1], k_wavy_poly_end_d[o + 1], 10 * rel_tol<T>(), 10));
        break;
      }
      case 5:
        // Code 5: the second derivative must be continuous at x[1], where the right end of the
        // first cubic meets the left end of the second.
        CHECK(close(hermite_second(x1 - x0, f0, f1, d[0], d[1], false),
                    hermite_second(x2 - x1, f1, f2, d[1], d[2], true), tol, 10));
        // The same continuity at x[n-2], between the last two cubics.
        CHECK(close(hermite_second(xm1 - xm2, fm2, fm1, d[n - 3], d[n - 2], false),
                    hermite_second(xm - xm1, fm1, fm, d[n - 2], d[n - 1], true), tol, 10));
        break;
    }
  }
}

template <typename T>
void b_spline_form_matches_bspline() {
  const int n = 12, ne = 19;
  // The monotone set is converted, using its monotone derivatives.
  auto x = cast<T>(k_mono_x, n), y = cast<T>(k_mono_y, n);
  std::vector<T> d(n);
  int ierr = 0;
  pim(n, x.data(), y.data(), d.data(), ierr);
  const double* tabs[3][5] = {{k_bs0_t, k_bs0_c, k_bs0_f, k_bs0_d, k_bs0_d2},
                              {k_bs1_t, k_bs1_c, k_bs1_f, k_bs1_d, k_bs1_d2},
                              {k_bs2_t, k_bs2_c, k_bs2_f, k_bs2_d, k_bs2_d2}};
  for (int knotyp = 0; knotyp <= 2; ++knotyp) {
    // Sizes fixed by the expected outputs: 2n + 4 = 28 knots and 2n = 24 coefficients for n = 12.
    std::vector<T> t(2 * n + 4), c(2 * n), work(12);
    int nk = 0, ndim = 0, kord = 0;
    ierr = -1;
    pbs(n, x.data(), y.data(), d.data(), knotyp, nk, t.data(), c.data(), ndim, kord, ierr);
    // All four outputs are checked at once: success, the knot and coefficient counts, and order 4.
    CHECK(ierr == 0 && nk == 2 * n + 4 && ndim == 2 * n && kord == 4);
    // Knots are compared with base tolerance and scale 1, so they are effectively relative.
    for (int i = 0; i < 2 * n + 4; ++i) CHECK(close(t[i], tabs[knotyp][0][i], rel_tol<T>()));
    for (int i = 0; i < 2 * n; ++i) CHECK(close(c[i], tabs[knotyp][1][i], 10 * rel_tol<T>(), 10));
    // inbv starts at 1 and is passed back unchanged between calls, letting the evaluator carry its
    // interval search across points.
    int inbv = 1;
    for (int j = 0; j < ne; ++j) {
      const T xe = static_cast<T>(k_bs_xe[j]);
      CHECK(close(bv(t.data(), c.data(), ndim, 0, xe, inbv, work.data()), tabs[knotyp][2][j], 10 * rel_tol<T>(), 10));
      CHECK(close(bv(t.data(), c.data(), ndim, 1, xe, inbv, work.data()), tabs[knotyp][3][j], 10 * rel_tol<T>(), 10));
      // Second derivatives get 1e-9 for doubles and 1e-2 for floats, looser than values and
      // slopes.
      CHECK(close(bv(t.data(), c.data(), ndim, 2, xe, inbv, work.data()), tabs[knotyp][4][j],
                  sizeof(T) == 8 ? 1e-9 : 1e-2, 10));
    }
    // Knot type -1 takes the caller's knots as they are.
    std::vector<T> c2(2 * n);
    // nk is set to the knot count because the knots produced by this pass stay in t and are now
    // input.
    nk = 2 * n + 4;
    pbs(n, x.data(), y.data(), d.data(), -1, nk, t.data(), c2.data(), ndim, kord, ierr);
    CHECK_EQ(ierr, 0);
    for (int i = 0; i < 2 * n + 4; ++i) CHECK(close(t[i], tabs[knotyp][0][i], rel_tol<T>()));
    // Exact equality: the given knots must give bit-for-bit the coefficients computed from the
    // same knots above.
    CHECK(c2 == c);
  }
}

template <typename T>
void linear_data_are_reproduced() {
  // Seven unevenly spaced points on y = 0.5x - 2.
  const int n = 7;
  const double xs[n] = {-3, -2.5, -0.75, 0, 1.25, 4, 4.5};
  std::vector<T> x(n), y(n), d(n);
  for (int i = 0; i < n; ++i) {
    x[i] = static_cast<T>(xs[i]);
    // Built in T, so the float data lie on the line only up to single-precision rounding.
    y[i] = T(0.5) * x[i] - T(2);
  }
  int ierr = -1;
  pim(n, x.data(), y.data(), d.data(), ierr);
  CHECK_EQ(ierr, 0);
  const double tol = sizeof(T) == 8 ? 1e-14 : 1e-6;
  // Every monotone derivative of collinear data must be the common slope 0.5.
  for (int i = 0; i < n; ++i) CHECK_NEAR(d[i], 0.5, tol);
  // -5 and 9 lie outside [-3, 4.5] while -3 and 4.5 are endpoints, so the evaluator must report 2.
  const T xe[] = {T(-5), T(-3), T(-1), T(0.3), T(4.5), T(9)};
  T fe[6];
  pfe(n, x.data(), y.data(), d.data(), 6, xe, fe, ierr);
  CHECK_EQ(ierr, 2);
  // Points outside the data must also lie on the line, because the end cubics are continued and
  // reduce to it.
  for (int j = 0; j < 6; ++j) CHECK_NEAR(fe[j], 0.5 * xe[j] - 2, 10 * tol);
  // Exact integral of the line, also beyond the data.
  struct {
    double a, b;
  } ab[] = {{-3, 4.5}, {-1, 2}, {-6, 7}, {2, -2.6}};
  for (auto& c : ab) {
    // Antiderivative 0.25x^2 - 2x; for (-1, 2) this gives 0.25(4 - 1) - 2(3) = -5.25, and the
    // reversed pair (2, -2.6) gives a positive result.
    const double want = 0.25 * (c.b * c.b - c.a * c.a) - 2 * (c.b - c.a);
    // ierr is reused without a check here, as the limits deliberately fall outside the data.
    CHECK_NEAR(pqa(n, x.data(), y.data(), d.data(), static_cast<T>(c.a), static_cast<T>(c.b), ierr), want, 100 * tol);
  }
}

}  // namespace

// Each test runs its template in double and then for the float twins.
TEST(monotone_derivatives_match_pchip_interpolator) {
  monotone_derivatives_match_pchip_interpolator<double>();
  monotone_derivatives_match_pchip_interpolator<float>();
}
TEST(values_and_integrals_match_pchip_interpolator) {
  values_and_integrals_match_pchip_interpolator<double>();
  values_and_integrals_match_pchip_interpolator<float>();
}
TEST(not_a_knot_spline_matches_cubic_spline) {
  not_a_knot_spline_matches_cubic_spline<double>();
  not_a_knot_spline_matches_cubic_spline<float>();
}
TEST(spline_end_conditions_match_cubic_spline) {
  spline_end_conditions_match_cubic_spline<double>();
  spline_end_conditions_match_cubic_spline<float>();
}
TEST(boundary_conditions_of_the_monotone_setup) {
  boundary_conditions_of_the_monotone_setup<double>();
  boundary_conditions_of_the_monotone_setup<float>();
}
TEST(b_spline_form_matches_bspline) {
  b_spline_form_matches_bspline<double>();
  b_spline_form_matches_bspline<float>();
}
TEST(linear_data_are_reproduced) {
  linear_data_are_reproduced<double>();
  linear_data_are_reproduced<float>();
}

// Runs every TEST registered above through check::run_all and returns its result as the exit
// status.
int main() { return check::run_all(); }
