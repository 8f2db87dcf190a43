/* The shortest decimal form of a float that reads back as the same float, and the form a JSON file
 * gives a number in. Exact integer arithmetic only, so the texts match the core's to the digit.
 *
 * Plain C with no dependency on the rest of the runtime: the tests also compile it for the host and
 * compare it with the core's own JSON writer. */
#ifndef VX_SHORTEST_H
#define VX_SHORTEST_H

/* Room for any text these functions write. */
#define VX_SHORTEST_TEXT_MAX 40

/* For a finite x > 0: the fewest significant digits (characters '1' to '9' first, at most 17) whose
 * decimal number reads back as x, the nearest to x when several such have that many digits, the one
 * with the even last digit when two are equally near. Returns their count; *exponent is the decimal
 * exponent of the first digit. */
int vx_shortest_digits(double x, char* digits, int* exponent);

/* The JSON text of a finite float: its shortest digits, written plainly from 1e-5 up to below 1e16
 * (always with a point: 2.0, 0.00001, -0.0) and in exponent form beyond (1e-11, 1.5e300). */
unsigned vx_format_json_number(double x, char* out);

#endif
