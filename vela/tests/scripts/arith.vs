// Integer, Float and String arithmetic, comparison and equality.
define p(x) { stdout.Print(x); stdout.Display("\n"); }
p(7 / 0); p(7 % 0); p(7.0 / 0);
p(-7 / 2); p(-7 % 2);
p(1073741823 + 1); p(Type(1073741823 + 1));
p(2147483647 + 1);
p(1 << 33); p(-8 >> 1);
m = -2147483647 - 1;
p(m / -1); p(m % -1); p(-m); p(m - 1);
p(2147483647 > -1);
p("abc" < "abd"); p("ab" < "abc"); p("\u00E9" > "z");
p(1 == 1.0); p("ab" == "ab"); p("ab" == \ab); p(1.5 + 1); p(3 * 0.5); p(~5); p(6 & 3); p(6 | 3); p(6 ^ 3);
p(1 < 2.5); p(2.5 <= 2);
p("a" + "b");
switch (2.0) { case 2: p("two"); break; default: p("other"); }
5 % 2.0;
1 + "b";
"a" + 1;
1 < "x";
~1.5;
p("still running");
