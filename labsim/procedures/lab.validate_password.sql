-- param @source = 'Vyr'
-- param @UserPassword
-- param @labcode = 'KORVID'
--
-- The employee of the laboratory whose password this is, unless dismissed.
-- Passwords are compared with their stored hashes; no row when nothing
-- matches.
-- @source names the calling system; its functional group is answered as
-- Vyr_Func.
SELECT e.emp_num    AS EMP_NUM,
       e.is_admin   AS ISADMIN,
       e.first_name AS FIRSTNAME,
       e.last_name  AS LASTNAME,
       e.func_group AS Vyr_Func
FROM pelmo__employees e
WHERE e.lab_code = trim(@labcode)
  AND e.dismissed = 'N'
  AND password_matches(e.pw_hash, @UserPassword)
ORDER BY e.emp_num
LIMIT 1;
