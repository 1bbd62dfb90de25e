// A sine computed the same way on every platform. The C runtimes' sin differ in the last bit
// (glibc rounds correctly, the 32-bit Windows runtime uses the x87 instruction), and a last bit
// is enough to change a 16-bit sample now and then; with this one a seed makes the same sound
// everywhere. Accurate to about one unit in the last place for |x| below 10^5.
#pragma once

double Sine(double x);
