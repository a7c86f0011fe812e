// Every asset table has a main script; the page of one line loads none.
